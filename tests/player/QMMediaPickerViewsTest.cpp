// The episode list (flat and by day, the playing entry, taps) and the
// quality list (centred rows, the remembered quality and the switch answer).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerCell.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerHeadView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerViewDelegate.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerCell.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerViewDelegate.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewRenderer.h"

namespace {

using Requests = QMMediaEpisodePickerView::Requests;
using ByDay = QMMediaEpisodePickerView::RequestsByDay;

const ui::Color kAccent = QMMediaPlayerUtilities::colorWithHTMLColorMark("29c4c6");

std::shared_ptr<QMMediaPlayRequest> video(const std::string& id, const std::string& duration = "03:20") {
    return QMMediaPlayRequest::playRequestWithDuration(id, QMMediaStreamTypeVOD, "video " + id, "", duration);
}

Requests videos(int count, const std::string& prefix) {
    Requests list;
    for (int i = 0; i < count; ++i) list.push_back(video(prefix + std::to_string(i)));
    return list;
}

struct EpisodeDelegate : QMMediaEpisodePickerViewDelegate {
    std::vector<std::string> picked;
    void episodePickerViewDidSelectWithPlayRequest(QMMediaEpisodePickerView&,
                                                   const std::shared_ptr<QMMediaPlayRequest>& request) override {
        picked.push_back(request->identifier);
    }
};

class EpisodePickerTest : public testing::Test {
protected:
    void SetUp() override { picker->setDelegate(delegate); }
    QMMediaEpisodePickerCell& cellAt(int row, int section = 0) {
        auto cell = picker->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
        EXPECT_TRUE(cell);
        return static_cast<QMMediaEpisodePickerCell&>(*cell);
    }

    std::shared_ptr<QMMediaEpisodePickerView> picker =
        std::make_shared<QMMediaEpisodePickerView>(ui::Rect{0, 0, 300, 600});
    std::shared_ptr<EpisodeDelegate> delegate = std::make_shared<EpisodeDelegate>();
};

TEST_F(EpisodePickerTest, DaysShowYesterdayTodayTomorrowAfterUnknownKeysWithOneHeaderEach) {
    picker->setEpisodeItems(ByDay{{"明天", videos(1, "t")}, {"今天", videos(2, "d")}, {"精彩回顾", videos(1, "r")}});
    EXPECT_EQ(picker->keysArray(), (std::vector<std::string>{"精彩回顾", "今天", "明天"}));
    auto& table = *picker->tableView();
    EXPECT_EQ(table.frame(), (ui::Rect{10, 10, 280, 580}));
    ASSERT_EQ(table.numberOfSections(), 3);
    EXPECT_EQ(table.numberOfRowsInSection(1), 2);
    EXPECT_EQ(table.rectForHeaderInSection(0).height(), 21);
    for (int section = 0; section < 3; ++section) {
        auto header = std::dynamic_pointer_cast<QMMediaEpisodePickerHeadView>(table.headerViewForSection(section));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->dateLabel()->text(), picker->keysArray()[section]);
        EXPECT_EQ(header->aboveSeperator()->isHidden(), section != 0) << "the upper line tops the first day only";
    }
    EXPECT_EQ(cellAt(1, 1).videoNameLabel()->text(), "video d1");

    // A flat list has one section and no headers.
    picker->setEpisodeItems(videos(3, "v"));
    EXPECT_EQ(table.numberOfSections(), 1);
    EXPECT_EQ(table.rectForHeaderInSection(0).height(), 0);
    EXPECT_EQ(table.headerViewForSection(0), nullptr);
}

TEST_F(EpisodePickerTest, AnEmptyListOrNothingKeepsThePreviousList) {
    picker->setEpisodeItems(videos(4, "v"));
    for (auto empty : {QMMediaEpisodePickerView::EpisodeItems{Requests{}},
                       QMMediaEpisodePickerView::EpisodeItems{ByDay{}}, QMMediaEpisodePickerView::EpisodeItems{}}) {
        picker->setEpisodeItems(empty);
        EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 4);
    }
}

TEST_F(EpisodePickerTest, TheVideoPlayingIsHighlightedAndScrolledToTheMiddle) {
    picker->setStreamID("v15");
    picker->setEpisodeItems(videos(20, "v"));
    auto& table = *picker->tableView();
    const ui::Rect row = table.rectForRowAtIndexPath(ui::IndexPath::forRow(15, 0));
    EXPECT_DOUBLE_EQ(table.contentOffset().y + table.bounds().height() / 2, row.midY());
    EXPECT_EQ(cellAt(15).videoNameLabel()->textColor(), kAccent);
    EXPECT_EQ(cellAt(14).videoNameLabel()->textColor(), ui::Color::whiteColor());
    EXPECT_EQ(cellAt(15).durationLabel()->text(), "03:20");

    // The same video under two days: the later day's row is the one scrolled to.
    picker->setStreamID("same");
    Requests today = videos(6, "d"), tomorrow = videos(12, "t");
    today[0] = video("same");
    tomorrow[5] = video("same");
    picker->setEpisodeItems(ByDay{{"今天", today}, {"明天", tomorrow}});
    const ui::Rect later = table.rectForRowAtIndexPath(ui::IndexPath::forRow(5, 1));
    EXPECT_DOUBLE_EQ(table.contentOffset().y + table.bounds().height() / 2, later.midY());
}

TEST_F(EpisodePickerTest, TappingAnotherVideoMovesTheHighlightAndReportsItTheOnePlayingDoesNothing) {
    picker->setStreamID("v1");
    picker->setEpisodeItems(videos(3, "v"));
    auto& table = *picker->tableView();
    table.tapRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    EXPECT_TRUE(delegate->picked.empty());
    table.tapRowAtIndexPath(ui::IndexPath::forRow(2, 0));
    EXPECT_EQ(delegate->picked, (std::vector<std::string>{"v2"}));
    EXPECT_EQ(picker->streamID(), "v2");
    EXPECT_EQ(cellAt(2).videoNameLabel()->textColor(), kAccent);
    EXPECT_EQ(cellAt(1).videoNameLabel()->textColor(), ui::Color::whiteColor());

    // The picker does not keep its delegate alive.
    std::weak_ptr<EpisodeDelegate> weak = delegate;
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    table.tapRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(picker->streamID(), "v0");
}

TEST_F(EpisodePickerTest, RowsAndLabelsFollowTheStyle) {
    struct Case {
        long style;
        double rowHeight;
        ui::Rect name, duration;
        double nameFont;
    } cases[] = {{1, 80, {14, 25, 252, 15}, {14, 50, 252, 12}, 15}, {0, 64, {14, 17, 252, 12}, {14, 37, 252, 9}, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        picker->setAppearenceStyle(c.style);
        picker->setEpisodeItems(videos(2, "v"));
        EXPECT_EQ(picker->tableView()->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), c.rowHeight);
        QMMediaEpisodePickerCell cell(c.style, QMMediaEpisodePickerView::kCellIdentifier);
        cell.setFrame({0, 0, 280, c.rowHeight});
        cell.layoutIfNeeded();
        EXPECT_EQ(cell.videoNameLabel()->frame(), c.name);
        EXPECT_EQ(cell.durationLabel()->frame(), c.duration);
        EXPECT_EQ(cell.belowSeperator()->frame(), (ui::Rect{14, c.rowHeight - 0.5, 252, 0.5}));
        EXPECT_EQ(cell.videoNameLabel()->font().pointSize(), c.nameFont);
    }
}

TEST_F(EpisodePickerTest, DayHeadersDoNotStickWhileTheListScrolls) {
    auto& table = *picker->tableView();
    struct Case {
        double offset, inset;
    } cases[] = {{10, -10}, {21, -21}, {300, -21}, {-40, -21}, {0, 0}};
    picker->setEpisodeItems(ByDay{{"今天", videos(30, "d")}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        picker->scrollViewDidScroll(table);  // not moved by the offset itself
        table.setContentOffset({0, c.offset});
        picker->scrollViewDidScroll(table);
        EXPECT_EQ(table.contentInset().top, c.inset);
    }
    // A flat list keeps its inset.
    picker->setEpisodeItems(videos(30, "v"));
    table.setContentInset({});
    table.setContentOffset({0, 10});
    picker->scrollViewDidScroll(table);
    EXPECT_EQ(table.contentInset().top, 0);
}

struct QualityDelegate : QMMediaQualityPickerViewDelegate {
    bool answer = true;
    std::vector<int> asked;
    bool qualityPickerViewDidSelectAtIndex(QMMediaQualityPickerView&, int index) override {
        asked.push_back(index);
        return answer;
    }
};

std::vector<std::shared_ptr<QMMediaPlayerItem>> qualities(QMMediaStreamType type,
                                                          std::initializer_list<const char*> names) {
    std::vector<std::shared_ptr<QMMediaPlayerItem>> items;
    for (const char* name : names) items.push_back(std::make_shared<QMMediaPlayerItem>("s1", type, name));
    return items;
}

class QualityPickerTest : public testing::Test {
protected:
    void SetUp() override {
        for (int kind : {0, 1})
            foundation::UserDefaults::standard().removeObjectForKey(
                QMMediaPlayerConfiguration::kPreferredQualityKeyPrefix + std::to_string(kind));
        picker->setDelegate(delegate);
    }
    QMMediaQualityPickerCell& cellAt(int row) {
        auto cell = picker->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 1));
        EXPECT_TRUE(cell);
        return static_cast<QMMediaQualityPickerCell&>(*cell);
    }
    std::vector<bool> highlighted(int rows) {
        std::vector<bool> marks;
        for (int row = 0; row < rows; ++row) marks.push_back(cellAt(row).qualityNameLabel()->textColor() == kAccent);
        return marks;
    }
    void tap(int row) { picker->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(row, 1)); }

    std::shared_ptr<QMMediaQualityPickerView> picker =
        std::make_shared<QMMediaQualityPickerView>(ui::Rect{0, 0, 240, 400});
    std::shared_ptr<QualityDelegate> delegate = std::make_shared<QualityDelegate>();
};

TEST_F(QualityPickerTest, SpacersCentreTheRowsAndShrinkToNothingWhenTheRowsFillThePicker) {
    struct Case {
        long style;
        int count;
        double spacer;
    } cases[] = {{1, 3, 110}, {0, 3, 128}, {1, 0, 200}, {1, 8, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.style) + "/" + std::to_string(c.count));
        picker->setAppearenceStyle(c.style);
        std::vector<std::shared_ptr<QMMediaPlayerItem>> items;
        for (int i = 0; i < c.count; ++i) items.push_back(std::make_shared<QMMediaPlayerItem>("s", 1001, "mp4_800"));
        picker->setQualifiedItems(items);
        auto& table = *picker->tableView();
        EXPECT_EQ(table.frame(), (ui::Rect{10, 0, 220, 400}));
        ASSERT_EQ(table.numberOfSections(), 3);
        EXPECT_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(), c.spacer);
        EXPECT_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(0, 2)).height(), c.spacer);
        if (c.count > 0) {
            const double row = c.style == 0 ? 48 : 60;
            EXPECT_EQ(table.rectForRowAtIndexPath(ui::IndexPath::forRow(0, 1)), (ui::Rect{0, c.spacer, 220, row}));
        }
    }
    EXPECT_GT(picker->tableView()->contentSize().height, 400) << "eight rows scroll";
}

TEST_F(QualityPickerTest, TheHighlightFollowsTheRememberedQualityOnlyWhenThePageSwitches) {
    QMMediaPlayerSetPreferredQualityName("flv_800", 1);
    picker->setQualifiedItems(qualities(QMMediaStreamTypeLive, {"flv_2000", "flv_1200", "flv_800"}));
    EXPECT_EQ(highlighted(3), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(cellAt(0).qualityNameLabel()->text(),
              QMMediaPlayerUtilities::humanReadableTitleWithQualityName("flv_2000").value_or(""));

    delegate->answer = false;
    tap(0);
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(1), "flv_800");
    EXPECT_EQ(highlighted(3), (std::vector<bool>{false, false, true})) << "a refused switch moves nothing";

    delegate->answer = true;
    tap(1);
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(1), "flv_1200");
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(0), std::nullopt) << "the on-demand choice is its own";
    EXPECT_EQ(highlighted(3), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(delegate->asked, (std::vector<int>{0, 1}));

    // Spacer rows are not qualities; a station counts as live.
    picker->tableView()->tapRowAtIndexPath(ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(delegate->asked.size(), 2u);
    picker->setQualifiedItems(qualities(QMMediaStreamTypeStation, {"flv_2000"}));
    tap(0);
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(1), "flv_2000");

    // Without a delegate nothing is remembered.
    delegate.reset();
    picker->setQualifiedItems(qualities(QMMediaStreamTypeVOD, {"mp4_800"}));
    tap(0);
    EXPECT_EQ(QMMediaPlayerPreferredQualityName(0), std::nullopt);
}

TEST_F(QualityPickerTest, LinesRunInsideTheRowByStyleAndTheUpperOneTopsTheListOnly) {
    for (long style : {1L, 0L}) {
        SCOPED_TRACE(style);
        picker->setAppearenceStyle(style);
        picker->setQualifiedItems(qualities(QMMediaStreamTypeVOD, {"mp4_800", "mp4_350"}));
        const double inset = style == 0 ? 14 : 64;
        auto& first = cellAt(0);
        first.layoutIfNeeded();
        const double width = first.contentView()->bounds().width();
        EXPECT_FALSE(first.aboveSeperator()->isHidden());
        EXPECT_TRUE(cellAt(1).aboveSeperator()->isHidden());
        EXPECT_EQ(first.aboveSeperator()->frame(), (ui::Rect{inset, 0, width - 2 * inset, 1}));
        EXPECT_EQ(first.belowSeperator()->frame().maxY(), first.contentView()->bounds().height());
        EXPECT_EQ(first.qualityNameLabel()->center(), first.contentView()->bounds().center());
    }
}

// Both pickers lay the dark, translucent tile from the resources under
// their rows, everywhere the rows leave free.
TEST(PickerBackgroundTest, BothPickersTileTheDarkTranslucentBackground) {
    auto tile = ui::Image::named(QMMediaEpisodePickerView::kBackgroundImageName);
    ASSERT_TRUE(tile);
    ASSERT_TRUE(tile->hasFile()) << "the picture is in the resources";
    auto pixels = tile->bitmap();
    ASSERT_TRUE(pixels && !pixels->empty());
    const ui::Rgba colour = pixels->pixelAt(0, 0);
    EXPECT_LT(colour.alpha, 255) << "the video shows through";
    EXPECT_GT(colour.alpha, 127);
    EXPECT_LT(colour.red + colour.green + colour.blue, 3 * 64) << "dark";

    struct Case {
        const char* name;
        std::shared_ptr<ui::View> picker;
    } cases[] = {
        {"episodes", std::make_shared<QMMediaEpisodePickerView>(ui::Rect{0, 0, 300, 600})},
        {"qualities", std::make_shared<QMMediaQualityPickerView>(ui::Rect{0, 0, 240, 400})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = ui::ViewRenderer::imageOfView(*c.picker, {});
        ASSERT_TRUE(picture);
        auto drawn = picture->bitmap();
        ASSERT_TRUE(drawn);
        const ui::Size size = c.picker->bounds().size;
        for (ui::Point at :
             {ui::Point{2, 2}, ui::Point{size.width / 2, size.height - 3}, ui::Point{size.width - 1, 0}}) {
            const ui::Rgba seen = drawn->pixelAt(static_cast<int>(at.x), static_cast<int>(at.y));
            EXPECT_EQ(seen.alpha, colour.alpha) << at.x << "," << at.y;
            EXPECT_NEAR(seen.red, colour.red, 2);
            EXPECT_NEAR(seen.blue, colour.blue, 2);
        }
    }
}

}  // namespace
