#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Mine/Collection/WNGatherCollectionViewController.h"
#include "Classes/Mine/Collection/WNOrderCollectionViewController.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "Classes/Mine/Setting/WNSettngsViewController.h"
#include "Classes/Mine/WNMineInfoViewController.h"
#include "Classes/Mine/WNMineOrderButtonView.h"
#include "Classes/Mine/WNMineOrdersViewController.h"
#include "Classes/Mine/WNMineViewController.h"
#include "Classes/Mine/WNOrderButton.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/News.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewRenderer.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/SupportTestSupport.h"
#include "tests/app/PictureInk.h"

namespace {

using nlohmann::json;

// The Mine tab against the demo service's user host, with one reserved
// match and one collected article in the store.
class MinePageTest : public supporttest::DemoServiceTest {
protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        net::Reachability::setSimulatedStatus(net::NetworkStatus::ReachableViaWiFi);
        QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(
            std::make_shared<QMMediaPlayerConfiguration>());
        auto match = livetest::importMatch(livetest::episode(7, "20261216", "2000", Match::kNotStarted));
        match->setIsSubscribe(true);
        livetest::context().importObject(News::kEntityName,
                                         {{"id", 5001}, {"name", "收藏的新闻"}, {"isCollected", true}});
        livetest::context().deleteAllMatching(TopicDetail::kEntityName, coredata::Predicate::constant(true));
        window->setRootViewController(mine);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        mine.reset();
        window.reset();
        ui::AlertView::resetForTesting();
        QMMediaPlayerInfrastructureContext::resetForTesting();
        DemoServiceTest::TearDown();
    }
    WNMineInfoViewController& header() { return *mine->infoController(); }
    // Lets the sheet's answer come in and its animations run.
    void settle(double seconds) {
        for (double done = 0; done < seconds; done += 0.1) {
            livetest::runUntil([] { return false; }, 0.01);
            foundation::RunLoop::main().advance(0.1);
        }
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<WNMineViewController> mine = std::make_shared<WNMineViewController>();
};

// Signed out: the login button and the counts. The sheet signs the user in,
// the header shows the name and "退出登录"; the confirmed logout forgets the
// user everywhere and brings the login button back, counts unchanged.
TEST_F(MinePageTest, SignInThroughTheSheetAndOutThroughTheAlert) {
    EXPECT_FALSE(header().loginButton->isHidden());
    EXPECT_TRUE(header().logoutButton->isHidden());
    EXPECT_EQ(header().orderButton->orderButton->count(), "( 1 )");
    EXPECT_EQ(header().orderButton->collectButton->count(), "( 1 )");

    header().loginButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto sheet = std::dynamic_pointer_cast<WNLoginViewController>(header().presentedViewController());
    ASSERT_TRUE(sheet);
    settle(1.0);
    sheet->accountTextField()->setText("13800000001");
    sheet->passwordTextField()->setText("demo-pass-u1");
    sheet->loginAction();
    ASSERT_TRUE(livetest::runUntil([&] { return UserManager::sharedInstance().isSignedIn(); }));
    settle(2.0);
    EXPECT_EQ(header().layoutStyle, 1u);
    EXPECT_EQ(header().nameLabel->text(), "N");
    EXPECT_FALSE(header().logoutButton->isHidden());
    EXPECT_TRUE(header().loginButton->isHidden());
    EXPECT_GT(header().orderButton->frame().origin.y, header().logoutButton->frame().origin.y);

    foundation::UserDefaults::standard().setString(
        "2", std::string(QMMediaPlayerConfiguration::kPreferredQualityKeyPrefix) + "1");
    header().logoutButtonClick();
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->message(), "你确定要进行退出操作吗?");
    alerts[0]->clickButton(0);
    EXPECT_TRUE(UserManager::sharedInstance().isSignedIn()) << "cancel leaves everything";
    header().logoutButtonClick();
    ui::AlertView::visibleAlerts().at(0)->clickButton(1);

    auto& defaults = foundation::UserDefaults::standard();
    EXPECT_FALSE(defaults.objectForKey(UserManager::kCurrentUserKey));
    EXPECT_FALSE(defaults.objectForKey("current_User_Stream1"));
    EXPECT_EQ(QMMediaPlayerInfrastructureContext::settings()->token, "");
    EXPECT_EQ(QMMediaPlayerInfrastructureContext::settings()->uid, "");
    EXPECT_FALSE(header().loginButton->isHidden());
    EXPECT_TRUE(header().nameLabel->isHidden());
    EXPECT_EQ(header().orderButton->orderButton->count(), "( 1 )");
}

// The name label is as wide as the name, up to the width of the sample
// "名字超过八个字就...": a short name shows whole, a longer one is cut there.
TEST_F(MinePageTest, TheNameShowsWholeUpToTheSampleWidth) {
    const double sample = 8 * 14 + 3 * 7;
    struct Case {
        const char* nickname;
        double width;
        const char* shown;
    } cases[] = {
        {"待绑定", 3 * 14, "待绑定"},
        {"N", 7, "N"},
        {"名字超过八个字就会被截断的名字", sample, "名字超过八个字就会…"},
    };
    ASSERT_TRUE(UserManager::sharedInstance().updateUserInfo({{"user_id", "u2"}}));
    UserManager::sharedInstance().userInfo()->setValue("loginState", true);
    for (const Case& c : cases) {
        UserManager::sharedInstance().userInfo()->setValue("nickName", std::string(c.nickname));
        header().refreshViews();
        EXPECT_DOUBLE_EQ(header().nameLabelWidth, c.width) << c.nickname;
        EXPECT_DOUBLE_EQ(header().nameLabel->frame().width(), c.width) << c.nickname;
        EXPECT_EQ(header().nameLabel->displayedText(), c.shown);
    }
}

// The menu switches the right pane; a type past the rows means settings.
TEST_F(MinePageTest, TheMenuSwitchesTheRightPane) {
    auto& pane = *mine->orderController();
    auto reservations = std::dynamic_pointer_cast<WNOrderCollectionViewController>(pane.shownPage());
    ASSERT_TRUE(reservations);
    ASSERT_EQ(reservations->titleArray.size(), 2u);
    EXPECT_EQ(reservations->titleArray[0][0] + reservations->titleArray[0][1], "未结束（ 1 ）");

    header().orderButton->collectButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto favourites = std::dynamic_pointer_cast<WNGatherCollectionViewController>(pane.shownPage());
    ASSERT_TRUE(favourites);
    ASSERT_EQ(favourites->listArray.size(), 1u);
    EXPECT_EQ(favourites->titleArray[0][0] + favourites->titleArray[0][1], "新闻( 1 )");
    EXPECT_TRUE(header().orderButton->collectButton->isSelected());

    // A collected topic counts among the favourites.
    livetest::context().importObject(TopicDetail::kEntityName, {{"id", 21}, {"title", "专题"}, {"isCollected", true}});
    WNNotificationSubscriber::wn_postCollectEditNotification();
    EXPECT_EQ(header().orderButton->collectButton->count(), "( 2 )");

    header().orderButton->settingButton->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    EXPECT_TRUE(std::dynamic_pointer_cast<WNSettngsViewController>(pane.shownPage()));
    EXPECT_EQ(pane.childViewControllers().size(), 1u);
    header().orderButton->buttonClickWithType(7);
    EXPECT_TRUE(header().orderButton->settingButton->isSelected());
    EXPECT_FALSE(header().orderButton->orderButton->isSelected());
}

// "我的预约" counts what its list shows: a reserved match whose state cannot
// be read (none, or one of no known kind) is listed nowhere, so not counted.
TEST_F(MinePageTest, ReservationsCountWhatTheirListShows) {
    for (json state : {json(7), json(-1)}) {
        auto episode = livetest::episode(8, "20261216", "2100", Match::kNotStarted);
        episode["liveStatus"] = state;
        auto odd = livetest::importMatch(episode);
        odd->setIsSubscribe(true);
        WNNotificationSubscriber::wn_postCollectEditNotification();
        EXPECT_EQ(header().orderButton->orderButton->count(), "( 1 )") << state.dump();
        auto sections = WNOrderCollectionViewController::reservationSections();
        EXPECT_EQ(sections[0].size() + sections[1].size(), 1u) << state.dump();
    }
}

// The pages post their edit while the save is queued; on a full disk every
// save fails and gives its flag back, and the header ends on what the store
// kept, as a restart would show it. A save that is kept is counted when it
// ends as well.
TEST_F(MinePageTest, TheHeaderCountsWhatTheStoreKept) {
    std::vector<std::shared_ptr<Match>> matches;
    for (int64_t id : {8, 9})
        matches.push_back(livetest::importMatch(livetest::episode(id, "20261216", "2100", Match::kNotStarted)));
    auto article = std::dynamic_pointer_cast<News>(
        livetest::context().importObject(News::kEntityName, {{"id", 5002}, {"name", "未收藏的新闻"}}));
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    auto counts = [&] {
        return header().orderButton->orderButton->count() + header().orderButton->collectButton->count();
    };
    {
        apptest::FullStore full;
        int ended = 0;
        for (const auto& match : matches) Match::subscribeToMatch(match, [&](bool) { ++ended; });
        News::subscribeToNews(article, News::kCollectNews, [&](bool) { ++ended; });
        WNNotificationSubscriber::wn_postCollectEditNotification();
        EXPECT_EQ(counts(), "( 3 )( 2 )");
        ASSERT_TRUE(livetest::runUntil([&] { return ended == 3; }));
    }
    EXPECT_EQ(counts(), "( 1 )( 1 )");
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Match WHERE isSubscribe = 1"), "1\n");

    std::optional<bool> kept;
    Match::subscribeToMatch(matches[0], [&](bool saved) { kept = saved; });
    ASSERT_TRUE(livetest::runUntil([&] { return kept.has_value(); }));
    EXPECT_TRUE(*kept);
    EXPECT_EQ(counts(), "( 2 )( 1 )");
}

// The pointer at the chosen menu row is a triangle filling its picture.
TEST_F(MinePageTest, TheMenuPointerIsATriangleNotASpeck) {
    auto& arrow = *header().orderButton->arrowImage;
    auto picture = ui::ViewRenderer::imageOfView(arrow, {.scale = 2});
    ASSERT_TRUE(picture && picture->bitmap());
    const ui::Bitmap& pixels = *picture->bitmap();
    auto ink = apptest::inkIn(pixels, [](ui::Rgba pixel) { return pixel.alpha >= 128; });
    EXPECT_GT(ink.count, pixels.width() * pixels.height() / 3);
    EXPECT_GE(ink.height(), pixels.height() * 4 / 5);
    EXPECT_GE(ink.width(), pixels.width() * 4 / 5);
    EXPECT_GE(arrow.frame().size.width, 8);
}

}  // namespace
