#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Collection/WNMineAlbumCollectionCell.h"
#include "Classes/Mine/Collection/WNMineNewsCollectionCell.h"
#include "Classes/Mine/Collection/WNMineTopicCollectionCell.h"
#include "Classes/Mine/Collection/WNOrderAgainstCell.h"
#include "Classes/Mine/Collection/WNOrderNotAgainstCell.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/TopicDetail.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Date.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using livetest::episode;
using livetest::importMatch;

// A "yyyyMMddHHmmss" time this many seconds from now.
std::string cardStartFromNow(double seconds) {
    return NSDatePXCalendar::pxc_dateStringWithFormat(foundation::Date::now().addingTimeInterval(seconds),
                                                      "yyyyMMddHHmmss");
}

std::string cardImageName(const ui::ImageView& view) { return view.image() ? view.image()->name() : ""; }

class MineCellsTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        for (const char* entity : {News::kEntityName, TopicDetail::kEntityName})
            livetest::context().deleteAllMatching(entity, coredata::Predicate::constant(true));
    }
    std::shared_ptr<Match> reservation(int64_t id, int liveStatus, double startsIn) {
        auto record = episode(id, "20261216", "2000", liveStatus);
        record["matchTime"] = cardStartFromNow(startsIn);
        return importMatch(record);
    }
    template <class Row>
    std::shared_ptr<Row> importRow(const char* entity, const nlohmann::json& record) {
        return std::dynamic_pointer_cast<Row>(livetest::context().importObject(entity, record));
    }
};

// The state tag of every stored state, on the tag image of its kind.
TEST_F(MineCellsTest, TheStateTagFollowsTheLiveStatus) {
    struct Case {
        int liveStatus;
        int highlights;
        int recorded;
        const char* text;
        const char* color;
        const char* image;
    } cases[] = {
        {0, 0, 0, "未开始", "#999999", "myorder_ig_label1"}, {1, 0, 0, "直播中", "#ffffff", "myorder_ig_label2"},
        {3, 0, 0, "直播中", "#ffffff", "myorder_ig_label2"}, {2, 1, 1, "集锦", "#999999", "myorder_ig_label1"},
        {2, 0, 1, "回放", "#999999", "myorder_ig_label1"},   {2, 0, 0, "结束", "#999999", "myorder_ig_label1"},
    };
    int64_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto match = reservation(id++, c.liveStatus, 3600);
        match->setValue("isHighlights", c.highlights);
        match->setValue("isRecorded", c.recorded);
        auto cell = ui::make<WNOrderAgainstCell>();
        cell->loadCellTypeWithIndexPath({c.liveStatus == 2 ? 1 : 0, 0});
        cell->loadDataWithMacth(match);
        EXPECT_EQ(cell->orderPagTitle->text(), c.text);
        EXPECT_EQ(cell->orderPagTitle->textColor(), WNUtitiesMethod::colorWithHexColorString(c.color));
        EXPECT_EQ(cardImageName(*cell->orderPag), c.image);
    }
}

// VS before the start, the score once the start has passed (even while the
// store still says not started); an empty score counts as 0.
TEST_F(MineCellsTest, VsBeforeTheStartAndTheScoreAfterIt) {
    auto coming = reservation(1, Match::kNotStarted, 3600);
    auto cell = ui::make<WNOrderAgainstCell>();
    cell->loadCellTypeWithIndexPath({0, 0});
    cell->loadDataWithMacth(coming);
    EXPECT_EQ(cell->matchType, WNOrderBaseCell::kNotStarted);
    EXPECT_FALSE(cell->vsImageView->isHidden());
    EXPECT_TRUE(cell->vsScoreLabel->isHidden());
    EXPECT_EQ(cell->leftNameLabel->text(), "主队");
    EXPECT_EQ(cell->rightNameLabel->text(), "客队");

    auto started = episode(2, "20261216", "2000", Match::kNotStarted);
    started["matchTime"] = cardStartFromNow(-60);
    started["competitors"][1]["score"] = "";
    cell->loadCellTypeWithIndexPath({0, 1});
    cell->loadDataWithMacth(importMatch(started));
    EXPECT_EQ(cell->matchType, WNOrderBaseCell::kStartPassed);
    EXPECT_TRUE(cell->vsImageView->isHidden());
    EXPECT_EQ(cell->vsScoreLabel->text(), "2 - 0");

    auto lonely = episode(3, "20261216", "2000", Match::kEnded);
    lonely["competitors"] = nlohmann::json::array();
    cell->loadCellTypeWithIndexPath({1, 0});
    cell->loadDataWithMacth(importMatch(lonely));
    EXPECT_EQ(cell->vsScoreLabel->text(), "0 - 0");
    EXPECT_EQ(cardImageName(*cell->rightPictureView), "team-logo");
}

// An event without two sides: its picture of "400*225" (else the
// placeholder), and its cName when it has no showName.
TEST_F(MineCellsTest, AnEventShowsItsPictureAndItsName) {
    auto event = episode(4, "20261216", "2000", Match::kNotStarted);
    event["isVs"] = false;
    event["imageUrls"] = {{"400*225", "http://127.0.0.1:9/e.jpg"}};
    event["showName"] = "颁奖典礼";
    auto cell = ui::make<WNOrderNotAgainstCell>();
    cell->loadCellTypeWithIndexPath({0, 0});
    cell->loadDataWithMacth(importMatch(event));
    EXPECT_EQ(cell->pictureView->imageURL(), "http://127.0.0.1:9/e.jpg");
    EXPECT_EQ(cell->categoryName->text(), "颁奖典礼");

    event["id"] = 5;
    event.erase("showName");
    event["imageUrls"] = {{"400*300", "http://127.0.0.1:9/other.jpg"}};
    cell->loadDataWithMacth(importMatch(event));
    EXPECT_EQ(cell->categoryName->text(), "英超");
    EXPECT_EQ(cell->pictureView->imageURL(), "");
    EXPECT_EQ(cardImageName(*cell->pictureView), "400x224");
}

// The favourite cards: the play mark of video news only, the "960*540"
// picture unless empty, the album's count, and the minus button on the
// picture's corner.
TEST_F(MineCellsTest, NewsAndAlbumCardsChooseTheirPictureAndMarks) {
    auto video =
        importRow<News>(News::kEntityName, {{"id", 1},
                                            {"name", "视频"},
                                            {"newsType", 1},
                                            {"createTime", "20261216083000"},
                                            {"imageUrl", {{"960*540", ""}, {"400*300", "http://127.0.0.1:9/n.jpg"}}}});
    auto cell = ui::make<WNMineNewsCollectionCell>();
    cell->loadDataWithNews(video);
    EXPECT_FALSE(cell->vedioImageView->isHidden());
    EXPECT_EQ(cell->timeLabel->text(), "12月16日 08:30");
    EXPECT_EQ(cell->pictureView->imageURL(), "http://127.0.0.1:9/n.jpg");
    EXPECT_EQ(cell->cellButton->frame().origin.x, cell->pictureView->frame().size.width - 9);

    auto article = importRow<News>(
        News::kEntityName,
        {{"id", 2}, {"name", "文章"}, {"newsType", 0}, {"imageUrl", {{"960*540", "http://127.0.0.1:9/w.jpg"}}}});
    cell->loadDataWithNews(article);
    EXPECT_TRUE(cell->vedioImageView->isHidden());
    EXPECT_EQ(cell->pictureView->imageURL(), "http://127.0.0.1:9/w.jpg");

    auto album = importRow<News>(News::kEntityName, {{"id", 3},
                                                     {"name", "图集"},
                                                     {"imagesCount", 12},
                                                     {"newsType", 1},
                                                     {"imageUrl", {{"400_300_1", "http://127.0.0.1:9/a.jpg"}}}});
    auto albumCell = ui::make<WNMineAlbumCollectionCell>();
    albumCell->loadDataWithAlbum(album);
    EXPECT_EQ(albumCell->tagView->text(), "12");
    EXPECT_TRUE(albumCell->vedioImageView->isHidden());
    EXPECT_EQ(albumCell->pictureView->imageURL(), "http://127.0.0.1:9/a.jpg");
}

// A topic's second line names its first video, at most 44.8 points high; a
// reused cell given a topic without videos shows neither line nor mark.
TEST_F(MineCellsTest, TopicCardsNameTheirFirstVideoAndForgetIt) {
    std::string longName(60, 'x');
    for (int i = 0; i < 6; ++i) longName += "很长的视频名字";
    auto withVideos = importRow<TopicDetail>(
        TopicDetail::kEntityName, {{"id", 1}, {"title", "专题一"}, {"videos", {{{"id", 11}, {"name", longName}}}}});
    auto cell = ui::make<WNMineTopicCollectionCell>();
    cell->loadDataWithTopic(withVideos);
    EXPECT_EQ(cell->nameLabel->text(), "专题一");
    EXPECT_DOUBLE_EQ(cell->nameLabel->frame().size.height, 15.5);
    EXPECT_EQ(cell->timeLabel->text(), longName);
    EXPECT_FLOAT_EQ(static_cast<float>(cell->timeLabel->frame().size.height), 44.8f);
    EXPECT_FALSE(cell->vedioImageView->isHidden());

    auto shortName = importRow<TopicDetail>(
        TopicDetail::kEntityName, {{"id", 2}, {"title", "专题二"}, {"videos", {{{"id", 21}, {"name", "短"}}}}});
    cell->loadDataWithTopic(shortName);
    EXPECT_LT(cell->timeLabel->frame().size.height, 20);

    auto bare = importRow<TopicDetail>(TopicDetail::kEntityName, {{"id", 3}, {"title", "专题三"}});
    cell->loadDataWithTopic(bare);
    EXPECT_EQ(cell->timeLabel->text(), "");
    EXPECT_TRUE(cell->vedioImageView->isHidden());
}

}  // namespace
