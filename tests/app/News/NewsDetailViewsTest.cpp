#include <gtest/gtest.h>

#include "Classes/Base/WNViewController.h"
#include "Classes/Helpers/Paste/WNPasteLabel.h"
#include "Classes/News/WNNewsCollectionView.h"
#include "Classes/News/WNNewsDetailDescView.h"
#include "Classes/News/WNNewsDetailTitleView.h"
#include "NetworkService/Model/News.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "tests/app/News/NewsTestSupport.h"

namespace {

using nlohmann::json;

struct TitleListener : WNNewsDetailTitleViewDelegate {
    int fontChanges = 0;
    void changeFontBtnDidClick() override { ++fontChanges; }
};

class NewsDetailViewsTest : public newstest::NewsStoreTest {
protected:
    std::shared_ptr<News> article(json fields) {
        fields["id"] = ++nextId;
        if (!fields.contains("name")) fields["name"] = "主队主场力克客队";
        if (!fields.contains("createTime")) fields["createTime"] = "20160215203000";
        return newstest::importNews(fields);
    }
    int nextId = 300;
};

TEST_F(NewsDetailViewsTest, TitleBlockBesideTheListAndOnThePushedPage) {
    auto news = article({{"source", "新华社"}});
    auto list = WNNewsDetailTitleView::create(news, false);
    EXPECT_EQ(list->timeLabel()->text(), "02月15日 20:30   来源：新华社");
    EXPECT_TRUE(list->toolView());
    EXPECT_FALSE(list->lineView());
    EXPECT_LT(list->titleLabel()->frame().maxX(), list->toolView()->frame().minX());
    EXPECT_DOUBLE_EQ(list->titleHeight(), list->titleLabel()->frame().maxY());
    EXPECT_DOUBLE_EQ(list->height(), list->timeLabel()->frame().maxY() + ui::hScale(10) + ui::wScale(10));

    auto pushed = WNNewsDetailTitleView::create(article({}), true);
    EXPECT_EQ(pushed->timeLabel()->text(), "2016-02-15 20:30");
    EXPECT_FALSE(pushed->toolView());
    ASSERT_TRUE(pushed->lineView());
    pushed->setCommentCount(12);  // no toolbar: nothing happens

    // Every live title block hears a font change and tells its delegate.
    auto listener = std::make_shared<TitleListener>();
    list->deletate = listener;
    pushed->deletate = listener;
    foundation::NotificationCenter::defaultCenter().post(kFontChangeNotification, nullptr);
    EXPECT_EQ(listener->fontChanges, 2);
}

TEST_F(NewsDetailViewsTest, MoreButtonShowsThenHidesThePopover) {
    auto container = std::make_shared<ui::View>(ui::Rect{0, 0, 575, 600});
    auto title = WNNewsDetailTitleView::create(article({}), false);
    container->addSubview(title);
    title->titleToolMoreAction(*title->toolView());
    EXPECT_TRUE(title->moreView());
    title->titleToolMoreAction(*title->toolView());
    EXPECT_FALSE(title->moreView());
}

TEST_F(NewsDetailViewsTest, DescriptionViewTakesTitleBlockAndFontByKind) {
    json images = json::array({{{"image", "http://127.0.0.1:9/a.jpg"}}});
    auto video =
        WNNewsDetailDescView::create(article({{"newsType", 1}, {"images", images}, {"content", "说明"}}), true);
    EXPECT_FALSE(video->titleView());
    EXPECT_TRUE(video->mediaView());
    EXPECT_DOUBLE_EQ(video->mediaView()->frame().minY(), ui::hScale(21));
    auto pictures = WNNewsDetailDescView::create(article({{"newsType", 2}, {"images", images}}), true);
    ASSERT_TRUE(pictures->titleView());
    EXPECT_DOUBLE_EQ(pictures->mediaView()->frame().minY(), ui::hScale(21) + pictures->titleHeight());
    auto plain = WNNewsDetailDescView::create(article({{"newsType", 2}}), true);
    EXPECT_FALSE(plain->titleView());
    EXPECT_FALSE(plain->mediaView());
    EXPECT_DOUBLE_EQ(plain->frame().size.height, plain->height());

    struct Case {
        bool fullScreen;
        const char* setting;
        double size;
    };
    for (const Case& c :
         {Case{false, "small", 14}, Case{true, "small", 17}, Case{false, "large", 17}, Case{true, "large", 20}}) {
        foundation::UserDefaults::standard().setString(c.setting, kDetailTextFontKey);
        auto view = WNNewsDetailDescView::create(article({{"newsType", 1}, {"content", "文字"}}), c.fullScreen);
        EXPECT_EQ(view->contentLabel()->font().pointSize(), c.size) << c.setting << c.fullScreen;
    }
}

TEST_F(NewsDetailViewsTest, StripWidthsAndItsEmptyLine) {
    EXPECT_NEAR(WNNewsCollectionView::create(true)->contentViewWidth(), ui::wScale(714), 1e-9);
    auto strip = WNNewsCollectionView::create(false);
    EXPECT_NEAR(strip->contentViewWidth(), ui::wScale(535), 1e-9);
    EXPECT_NEAR(strip->showNoDataView(), ui::hScale(65), 1e-9);
    auto label = std::dynamic_pointer_cast<ui::Label>(strip->noDataView()->subviews().at(0));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "抱歉,暂时没有相关新闻");
}

}  // namespace
