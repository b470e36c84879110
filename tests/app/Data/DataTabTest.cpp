// The data tab against the demo service: the data menus, a competition's
// rank lists and the rank pages' addresses.
#include <gtest/gtest.h>

#include "Classes/Data/WNDataItemViewController.h"
#include "Classes/Data/WNDataViewController.h"
#include "Classes/Data/WNRankViewController.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Live/WNLiveHeaderItem.h"
#include "Classes/Root/WNTabBarController.h"
#include "NetworkService/API/WNMenuAPI.h"
#include "NetworkService/API/WNRankAPI.h"
#include "NetworkService/Model/Competition.h"
#include "NetworkService/Model/Rank.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/WKWebView.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

class DataTabTest : public livetest::DemoServiceStoreTest {
protected:
    void TearDown() override {
        for (const char* entity : {Competition::kEntityName, Rank::kEntityName})
            livetest::context().deleteAllMatching(entity, coredata::Predicate::constant(true));
        DemoServiceStoreTest::TearDown();
    }
    size_t menuRequests() {
        size_t count = 0;
        for (const auto& logged : livetest::loggedRequests(service))
            if (logged[0] == "/sms/ipad/v1/menus/100006018") ++count;
        return count;
    }
    static void appear(ui::ViewController& page) {
        page.beginAppearanceTransition(true, false);
        page.endAppearanceTransition();
    }
    std::shared_ptr<WNDataItemViewController> itemPage(size_t index) {
        auto page = std::dynamic_pointer_cast<WNDataItemViewController>(
            tab->magicViewViewControllerForIndex(*tab->magicController()->magicView(), index));
        page->view()->setFrame({0, 0, 934, 748});
        return page;
    }
    std::shared_ptr<WNDataViewController> tab = std::make_shared<WNDataViewController>();
};

TEST_F(DataTabTest, EveryShowAsksForTheMenusAgain) {
    tab->view()->setFrame({0, 0, 1024, 768});
    appear(*tab);
    // The load's ask and the first appearance's both reach the service.
    ASSERT_TRUE(livetest::runUntil([&] { return tab->titleArray().size() == 3; }));
    EXPECT_EQ(tab->titleArray(), (std::vector<std::string>{"英超", "西甲", "中超"}));
    ASSERT_TRUE(livetest::runUntil([&] { return menuRequests() >= 2; }));
    livetest::runUntil([] { return false; }, 0.2);
    size_t first = menuRequests();
    EXPECT_EQ(first, 2u) << "the first show asks twice";
    tab->beginAppearanceTransition(false, false);
    tab->endAppearanceTransition();
    appear(*tab);
    ASSERT_TRUE(livetest::runUntil([&] { return menuRequests() == first + 1; }));
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(menuRequests(), first + 1) << "a later show asks once";
}

TEST_F(DataTabTest, CompetitionPageShowsItsRankListsOrNoData) {
    appear(*tab);
    ASSERT_TRUE(livetest::runUntil([&] { return tab->menuArray().size() == 3; }));
    auto premier = itemPage(0);
    ASSERT_TRUE(livetest::runUntil([&] { return !premier->rankItemArray().empty(); }));
    std::vector<std::string> titles;
    for (const auto& rank : premier->rankItemArray()) titles.push_back(rank->type());
    EXPECT_EQ(titles, (std::vector<std::string>{"积分榜", "射手榜", "助攻榜"}));
    EXPECT_EQ(premier->rankAPI()->cid, "5");
    // The selected list's title carries the data tab's own marker, drawn from the icon set.
    auto item = std::dynamic_pointer_cast<WNLiveHeaderItem>(
        premier->magicViewCategoryItemForIndex(*premier->magicController()->magicView(), 0));
    ASSERT_TRUE(item && item->arrowImage()->image());
    EXPECT_EQ(item->arrowImage()->image()->name(), WNDataItemViewController::kArrowImage);
    EXPECT_GT(item->arrowImage()->image()->size().width, 0);

    auto page = std::dynamic_pointer_cast<WNRankViewController>(
        premier->magicViewViewControllerForIndex(*premier->magicController()->magicView(), 1));
    ASSERT_TRUE(page);
    page->view()->setFrame({0, 0, 900, 600});
    auto web = page->webView();
    ASSERT_TRUE(livetest::runUntil([&] { return web->document() && !web->isLoading(); }));
    EXPECT_NE(web->URL().find("/rank/5/502"), std::string::npos);
    page->setRank(premier->rankItemArray()[1]);
    EXPECT_EQ(page->webView(), web) << "the same rank keeps its page";

    auto noLists = itemPage(2);
    appear(*noLists);
    ASSERT_TRUE(livetest::runUntil([&] {
        return noLists->tipCommon && noLists->tipCommon->HUD() &&
               noLists->tipCommon->HUD()->labelText() == WNDataItemViewController::kNoData;
    }));
    EXPECT_TRUE(noLists->rankItemArray().empty());
}

TEST_F(DataTabTest, RankPagesOpenOnlyWebAddressesWithoutSpaces) {
    struct Case {
        const char* h5Url;
        const char* loaded;
    } cases[] = {
        {"http://127.0.0.1:1/rank/5/ 501", "http://127.0.0.1:1/rank/5/501"},
        {" https://127.0.0.1/r?a=1 ", "https://127.0.0.1/r?a=1"},
        {"HTTP://127.0.0.1/x", "HTTP://127.0.0.1/x"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WNRankViewController::pageAddress(c.h5Url), c.loaded) << c.h5Url;
}

TEST_F(DataTabTest, DataTabIsTheFourthTabOfTheRootBar) {
    auto bar = std::make_shared<WNTabBarController>();
    bar->loadViewIfNeeded();
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(bar->viewControllers().at(3));
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(std::dynamic_pointer_cast<WNDataViewController>(navigation->viewControllers().front()));
}

}  // namespace
