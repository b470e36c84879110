#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Live/WNLiveManager.h"
#include "Classes/Live/WNLiveViewController.h"
#include "Classes/Live/WNMatchViewController.h"
#include "Classes/Mine/WNSubscribeViewController.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "NetworkService/API/WNMenuItemAPI.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/net/HttpTask.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"

namespace {

using nettest::LoopbackHttpServer;

// The menu and configuration hosts on one loopback server: the followed
// entries (or the service's failure) and the configuration the test sets;
// anything else (the halls' day lists) fails.
class LiveTabHost {
public:
    LiveTabHost() {
        server_ = std::make_unique<LoopbackHttpServer>([this](const LoopbackHttpServer::Request& request) {
            std::lock_guard lock(mutex_);
            if (request.target.find("configs") != std::string::npos)
                return LoopbackHttpServer::Reply{200, "application/json",
                                                 R"({"code":200,"data":{"data":)" + config_ + R"(},"timestamp":1})"};
            if (request.target.find("/menus/") == std::string::npos)
                return LoopbackHttpServer::Reply{500, "text/plain", "not served here"};
            ++menuRequests_;
            if (menus_.empty()) return LoopbackHttpServer::Reply{500, "text/plain", "down"};
            return LoopbackHttpServer::Reply{200, "application/json",
                                             R"({"code":200,"data":{"items":)" + menus_ + R"(},"timestamp":1})"};
        });
        net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(server_->port()));
    }
    ~LiveTabHost() {
        server_.reset();
        net::ServiceHosts::shared().reload();
    }
    void serveMenus(std::string items) {
        std::lock_guard lock(mutex_);
        menus_ = std::move(items);
    }
    void serveConfig(std::string config) {
        std::lock_guard lock(mutex_);
        config_ = std::move(config);
    }
    int menuRequests() const {
        std::lock_guard lock(mutex_);
        return menuRequests_;
    }

private:
    mutable std::mutex mutex_;
    std::string menus_;
    std::string config_ = "{}";
    int menuRequests_ = 0;
    std::unique_ptr<LoopbackHttpServer> server_;
};

constexpr const char* kFollowed = R"([{"resourceId":1101,"name":"英超","level":1,"orderIndex":2,"timestamp":300},
                                      {"resourceId":1201,"name":"西甲","level":1,"orderIndex":1,"timestamp":200}])";

class WNLiveViewControllerTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        tabs->setViewControllers({std::make_shared<ui::NavigationController>(live)});
    }
    void TearDown() override {
        window.reset();
        tabs.reset();
        live.reset();
        LiveStoreTest::TearDown();
    }
    // Shows the tab: it loads now.
    void show() {
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    // Shows the tab and waits until its first requests have answered.
    void open() {
        show();
        ASSERT_TRUE(livetest::runUntil([&] {
            auto& menu = live->favoriteAPI()->task;
            return answered(live->configAPI()) && (!menu || menu->isFinished());
        }));
        foundation::RunLoop::main().advance(0.5);
    }
    template <class Request>
    static bool answered(const std::shared_ptr<Request>& request) {
        return request->task && request->task->isFinished();
    }
    std::vector<std::string> titles() { return live->magicController()->magicView()->catNames(); }
    bool loadingShown() {
        for (auto& view : live->view()->subviews())
            if (std::dynamic_pointer_cast<ui::ProgressHud>(view)) return true;
        return false;
    }
    std::shared_ptr<MenuItem> followed(int64_t id, const std::string& name, int64_t orderNumber, int64_t orderIndex) {
        auto item = livetest::menu(0, id);
        item->setValue("name", name);
        item->setValue("orderNumber", orderNumber);
        item->setValue("orderIndex", orderIndex);
        return item;
    }

    LiveTabHost host;
    std::shared_ptr<WNLiveViewController> live = std::make_shared<WNLiveViewController>();
    std::shared_ptr<ui::TabBarController> tabs = std::make_shared<ui::TabBarController>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(ui::Window::screenBounds());
};

// The followed entries become the pages in the stored order: the fixed ones
// first, then by orderNumber, as the store holds them. Entries never ordered
// by the user (all 0) take their service order once.
TEST_F(WNLiveViewControllerTest, FollowedEntriesArePagesInStoredOrderRenumberedOnce) {
    followed(1301, "德甲", 0, 3);
    followed(1101, "英超", 0, 1);
    followed(1201, "西甲", 0, 2);
    host.serveMenus(kFollowed);
    foundation::UserDefaults::standard().setBool(true, WNSubscribeViewController::kDisplaySubscribePageKey);
    foundation::UserDefaults::standard().setBool(true, WNLiveViewController::kRecommendUpdateSwitch);
    open();
    EXPECT_EQ(titles(), (std::vector<std::string>{"英超", "西甲", "德甲"}));
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(WNLiveViewController::kHasReorderedMenu));
    EXPECT_EQ(livetest::sqlite("SELECT name, orderNumber FROM MenuItem WHERE isFavorated = 1 ORDER BY isFixed DESC, "
                               "orderNumber"),
              "英超|1\n西甲|2\n德甲|3\n");
    EXPECT_EQ(host.menuRequests(), 0) << "entries held and fetched before: no request";
    EXPECT_FALSE(loadingShown());

    // The user reorders and unfollows in the panel; the page on screen stays
    // on its entry, and the live hall of "我的直播" will ask again.
    live->magicController()->switchToPage(1, false);
    live->subscribeAction();
    auto panel = std::dynamic_pointer_cast<WNSubscribeViewController>(live->presentedViewController());
    ASSERT_TRUE(panel);
    auto entries = live->headerList();
    entries[2]->setValue("orderNumber", 0);
    entries[0]->setValue("isFavorated", false);
    panel->closePanel();
    EXPECT_EQ(titles(), (std::vector<std::string>{"德甲", "西甲"}));
    EXPECT_EQ(live->magicController()->currentPage(), 1u);
    EXPECT_TRUE(WNLiveManager::sharedInstance().needRefreshing);
    EXPECT_EQ(livetest::sqlite("SELECT name FROM MenuItem WHERE isFavorated = 1 ORDER BY isFixed DESC, orderNumber"),
              "德甲\n西甲\n");

    // Unfollowing the entry on screen goes back to the first page.
    live->subscribeAction();
    panel = std::dynamic_pointer_cast<WNSubscribeViewController>(live->presentedViewController());
    ASSERT_TRUE(panel);
    live->headerList()[1]->setValue("isFavorated", false);
    panel->closePanel();
    EXPECT_EQ(titles(), std::vector<std::string>{"德甲"});
    EXPECT_EQ(live->magicController()->currentPage(), 0u);

    // Entries the user ordered are never renumbered again.
    foundation::UserDefaults::standard().setBool(false, WNLiveViewController::kHasReorderedMenu);
    live->headerList()[0]->setValue("orderNumber", 4);
    live->reviseOrderIfNeeded();
    EXPECT_EQ(live->headerList()[0]->orderNumber(), 4);
    EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey(WNLiveViewController::kHasReorderedMenu));
}

// First start without a service: the loading indicator until the menu
// request fails, then the stored and fixed entries; the request is made again
// at each appearance until one answer had entries, and not after.
TEST_F(WNLiveViewControllerTest, FailedMenuRequestShowsStoredEntriesAndAsksAgainLater) {
    show();
    EXPECT_TRUE(loadingShown());
    ASSERT_TRUE(livetest::runUntil([&] { return answered(live->favoriteAPI()); }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"热门直播", "我的直播", "全部直播"}));
    EXPECT_FALSE(loadingShown());
    EXPECT_FALSE(foundation::UserDefaults::standard().boolForKey(WNLiveViewController::kRecommendUpdateSwitch));

    host.serveMenus(kFollowed);
    int asked = host.menuRequests();
    live->viewDidAppear(false);
    ASSERT_TRUE(livetest::runUntil([&] { return host.menuRequests() >= asked + 1 && answered(live->favoriteAPI()); }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"热门直播", "我的直播", "全部直播", "英超", "西甲"}));
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(WNLiveViewController::kRecommendUpdateSwitch));
    // With entries the panel opens by itself, once; it asks for the whole
    // menu list itself.
    auto panel = std::dynamic_pointer_cast<WNSubscribeViewController>(live->presentedViewController());
    ASSERT_TRUE(panel);
    ASSERT_TRUE(livetest::runUntil([&] { return answered(panel->menuAPI()); }));
    EXPECT_EQ(host.menuRequests(), asked + 2);
    panel->closePanel();
    EXPECT_TRUE(foundation::UserDefaults::standard().boolForKey(WNSubscribeViewController::kDisplaySubscribePageKey));

    live->viewDidAppear(false);
    foundation::RunLoop::main().advance(0.5);
    EXPECT_EQ(host.menuRequests(), asked + 2);
    live->displaySubscribeIfNeeded();
    EXPECT_FALSE(live->presentedViewController());
}

// The update alert: versions compare number by number; kind 1 offers only
// "现在升级" and keeps asking instead of ending the process, kind 2 also
// offers "取消", other kinds show nothing; only web addresses open.
TEST_F(WNLiveViewControllerTest, UpdateAlertByKindWithVersionsComparedByNumber) {
    struct Case {
        std::string config;
        std::vector<std::string> actions;
        std::vector<std::string> opened;
    };
    const std::string url = R"("korvanta_ipad_update_url":"https://update.example/app")";
    const std::vector<Case> cases = {
        {R"({"korvanta_ipad_version":"1.10.0","korvanta_ipad_update_release":1,"alertInfo":"新版本",)" + url + "}",
         {"现在升级"},
         {"https://update.example/app"}},
        {R"({"korvanta_ipad_version":"1.0.1","korvanta_ipad_update_release":"2","alertInfo":"新版本",)" + url + "}",
         {"现在升级", "取消"},
         {"https://update.example/app"}},
        {R"({"korvanta_ipad_version":"2.0","korvanta_ipad_update_release":3,)" + url + "}", {}, {}},
        {R"({"korvanta_ipad_version":"1.0.00","korvanta_ipad_update_release":1,)" + url + "}", {}, {}},
        {R"({"korvanta_ipad_version":"0.9.10","korvanta_ipad_update_release":1,)" + url + "}", {}, {}},
        {R"({"korvanta_ipad_update_release":1,)" + url + "}", {}, {}},
        {R"({"korvanta_ipad_version":"1.0.1","korvanta_ipad_update_release":2,"korvanta_ipad_update_url":"tel:123"})",
         {"现在升级", "取消"},
         {}},
    };
    foundation::UserDefaults::standard().setBool(true, WNSubscribeViewController::kDisplaySubscribePageKey);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config);
        host.serveConfig(c.config);
        live = std::make_shared<WNLiveViewController>();
        tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({std::make_shared<ui::NavigationController>(live)});
        ui::Application::setShared(nullptr);
        open();
        auto alert = live->updateAlert();
        std::vector<std::string> actions;
        if (alert)
            for (auto& action : alert->actions()) actions.push_back(action->title());
        EXPECT_EQ(actions, c.actions);
        if (!alert) continue;
        EXPECT_EQ(alert->alertTitle(), c.config.find("新版本") != std::string::npos ? "新版本" : "");
        EXPECT_TRUE(alert->chooseAction("现在升级"));
        foundation::RunLoop::main().advance(1);
        EXPECT_EQ(ui::Application::shared().openedURLs(), c.opened);
        bool forced = c.actions.size() == 1;
        EXPECT_EQ(live->presentedViewController() != nullptr, forced) << "a forced update asks again";
        if (!forced) {
            open();
            live->requestCallbackSuccess(*live->configAPI());
            foundation::RunLoop::main().advance(1);
            ASSERT_TRUE(live->updateAlert());
            EXPECT_TRUE(live->updateAlert()->chooseAction("取消"));
            foundation::RunLoop::main().advance(1);
            EXPECT_FALSE(live->presentedViewController());
        }
        if (live->presentedViewController()) live->dismissViewController(false);
        foundation::RunLoop::main().advance(1);
    }
    EXPECT_EQ(WNUtitiesMethod::compareVersions("1.9.0", "1.10.0"), -1);
    EXPECT_EQ(WNUtitiesMethod::compareVersions("1.10", "1.9.9"), 1);
    EXPECT_EQ(WNUtitiesMethod::compareVersions("1.0", "1.0.0"), 0);
}

// Full screen takes the tab bar away and moves the titles above the screen;
// leaving restores the margins and the rounded corner.
TEST_F(WNLiveViewControllerTest, FullScreenMovesTheTitlesAway) {
    foundation::UserDefaults::standard().setBool(true, WNSubscribeViewController::kDisplaySubscribePageKey);
    open();
    auto container = live->magicController()->magicView();
    live->liveMatchViewControllerDidSelectFullScreenMode(true);
    window->layoutIfNeeded();
    EXPECT_TRUE(tabs->tabBar().isHidden());
    EXPECT_DOUBLE_EQ(container->frame().minY(), -45);
    EXPECT_DOUBLE_EQ(container->frame().minX(), 0);
    EXPECT_FALSE(container->layer().mask());

    live->liveMatchViewControllerDidSelectFullScreenMode(false);
    window->layoutIfNeeded();
    EXPECT_FALSE(tabs->tabBar().isHidden());
    EXPECT_DOUBLE_EQ(container->frame().minY(), 20);
    EXPECT_DOUBLE_EQ(container->frame().minX(), ui::Screen::main().size().width * 90 / 1024);
    ASSERT_TRUE(container->layer().mask());
    EXPECT_EQ(container->layer().mask()->maskedCorners(), 1u);
}

}  // namespace
