#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "Classes/Root/WNTabBarController.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/WNDataModel.h"
#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletItem.h"
#include "QMMediaPlayerKit/Classes/UI/WNBubbletModel.h"
#include "analytics/KJAnalytics.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UncaughtExceptionHandler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/FileLogger.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/sdk/AnalyticsClient.h"
#include "platform/sdk/CommentClient.h"
#include "platform/sdk/PushClient.h"
#include "platform/sdk/ShareClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/ConfigServer.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"
#include <nlohmann/json.hpp>

namespace {

class StartupTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override {
        delegate.reset();
        apptest::resetAppState();
    }
    void launch() {
        delegate = std::make_shared<AppDelegate>();
        delegate->didFinishLaunchingWithOptions({});
        logger = std::make_shared<apptest::CapturingLogger>();
        logging::Log::addLogger(logger);
    }

    apptest::ConfigServer server{apptest::ConfigServer::configuration("1.0.0", "1")};
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<apptest::CapturingLogger> logger;
};

// What start-up has done so far; looked at after each of its steps.
struct Moment {
    bool storeFile = false;
    bool playerKit = false;
    bool window = false;
    bool requestStarted = false;
    bool pushService = false;
    bool notificationPermission = false;
    bool all() const {
        return storeFile && playerKit && window && requestStarted && pushService && notificationPermission;
    }
};

template <class Field>
size_t firstMoment(const std::vector<Moment>& moments, Field field) {
    for (size_t i = 0; i < moments.size(); ++i)
        if (moments[i].*field) return i;
    return moments.size();
}

// The order matters where one step uses what another made: the player kit
// reads the stored user, the first request needs the window's pages, and a
// reachability change must not arrive before everything else is in place.
TEST_F(StartupTest, EachStepFindsWhatItNeedsInPlace) {
    auto& stack = coredata::Stack::shared();
    stack.cleanUp();
    auto storeFile = coredata::Stack::defaultStoreDirectory() / AppDelegate::kStoreName;
    std::filesystem::remove(storeFile);

    delegate = std::make_shared<AppDelegate>();
    std::vector<Moment> moments;
    // Observers run in the order they were added: one added at each moment
    // tells, by when it runs, when the delegate's own observer was added.
    std::vector<std::string> heard;
    auto& center = foundation::NotificationCenter::defaultCenter();
    center.addObserver(kWNNetWorkChangedNotification, nullptr, [&](auto&) { heard.push_back("delegate"); });
    delegate->setStepObserver([&](const std::string&) {
        Moment now;
        now.storeFile = std::filesystem::exists(storeFile);
        now.playerKit = QMMediaPlayerInfrastructureContext::settings() != nullptr;
        now.window = delegate->window() != nullptr;
        now.requestStarted = delegate->configAPI()->task != nullptr;
        now.pushService = sdk::PushClient::shared().isStarted();
        now.notificationPermission = ui::UserNotifications::shared().requestedTypes() == 7u;
        moments.push_back(now);
        center.addObserver(net::kReachabilityChangedNotification, nullptr,
                           [&heard, index = moments.size() - 1](auto&) { heard.push_back(std::to_string(index)); });
    });
    delegate->didFinishLaunchingWithOptions({});

    ASSERT_FALSE(moments.empty());
    EXPECT_LT(firstMoment(moments, &Moment::storeFile), firstMoment(moments, &Moment::playerKit));
    EXPECT_LT(firstMoment(moments, &Moment::window), firstMoment(moments, &Moment::requestStarted));
    EXPECT_TRUE(moments.back().all());

    center.post(net::kReachabilityChangedNotification, delegate->currentReachability().get());
    auto position = std::find(heard.begin(), heard.end(), "delegate");
    ASSERT_NE(position, heard.end());
    size_t before = static_cast<size_t>(position - heard.begin());
    ASSERT_GT(before, 0u);
    EXPECT_TRUE(moments[before - 1].all()) << "the reachability observer came before the end of start-up";

    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->window()->rootViewController().get(), delegate->tabbarController().get());
    EXPECT_EQ(QMMediaPlayerSDKAnalyticsReporter::sharedReporter().configuration()->appName, "KorvantaHD");
    EXPECT_TRUE(QMMediaPlayerSDKAnalyticsReporter::sharedReporter().isReportingEnabled());
    EXPECT_FALSE(delegate->bIsActive());

    // The log files roll at 1 MiB or a day, seven are kept, in the framework's own line format.
    std::shared_ptr<logging::FileLogger> fileLogger;
    for (const auto& logger : logging::Log::allLoggers())
        if (!fileLogger) fileLogger = std::dynamic_pointer_cast<logging::FileLogger>(logger);
    ASSERT_TRUE(fileLogger);
    EXPECT_EQ(fileLogger->maximumFileSize(), 1048576u);
    EXPECT_EQ(fileLogger->rollingFrequency(), 86400);
    EXPECT_EQ(fileLogger->logFileManager().maximumNumberOfLogFiles(), 7u);
    EXPECT_FALSE(fileLogger->logFormatter());
}

// A store that is not SQLite is kept aside with its journal, a new one is
// made, and the failure reaches the log files once they exist.
TEST_F(StartupTest, UnreadableStoreIsKeptAsideReportedAndReplaced) {
    auto& stack = coredata::Stack::shared();
    stack.cleanUp();
    auto directory = coredata::Stack::defaultStoreDirectory();
    std::filesystem::create_directories(directory);
    testsupport::writeFile(directory / "Database.sqlite", "not a store at all");
    testsupport::writeFile(directory / "Database.sqlite-wal", "old wal");
    launch();

    ASSERT_TRUE(stack.isSetUp());
    ASSERT_TRUE(stack.lastRecovery());
    auto kept = stack.lastRecovery()->keptAs;
    EXPECT_EQ(testsupport::readFile(kept), "not a store at all");
    EXPECT_EQ(testsupport::readFile(kept.string() + "-wal"), "old wal");
    const std::string& first = delegate->startupSteps().front();
    EXPECT_NE(first.find("kept as " + kept.filename().string()), std::string::npos) << first;
    EXPECT_NE(first.find("new store"), std::string::npos) << first;
    // The first fetch works on the new, empty store.
    EXPECT_EQ(stack.defaultContext().countFor(UserInfo::kEntityName), 0u);

    std::string logs;
    auto logDirectory = foundation::Sandbox::cachesDirectory() / "Logs";
    for (const auto& entry : std::filesystem::directory_iterator(logDirectory))
        logs += testsupport::readFile(entry.path());
    EXPECT_NE(logs.find("kept as " + kept.string()), std::string::npos) << logs;
    stack.cleanUp();
}

TEST_F(StartupTest, LaunchIsClassifiedWithAUrlFirst) {
    const std::map<std::string, std::string> info{{"notifyType", "LocalNotifyType"}};
    struct Case {
        WNLaunchOptions options;
        int type;
    };
    const Case cases[] = {
        {{}, 0},
        {{std::nullopt, std::nullopt, "korvanta://match/1"}, 3},
        {{info, std::nullopt, std::nullopt}, 1},
        {{std::nullopt, info, std::nullopt}, 2},
        {{info, info, std::nullopt}, 1},
        {{info, std::nullopt, "korvanta://match/1"}, 3},
        {{info, info, "korvanta://match/1"}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(AppDelegate::checkStartUpType(c.options), c.type) << c.type;

    foundation::setUncaughtExceptionHandler(nullptr);
    delegate = std::make_shared<AppDelegate>();
    delegate->didFinishLaunchingWithOptions(cases[6].options);
    EXPECT_EQ(delegate->startupType(), 3);
    EXPECT_NE(foundation::getUncaughtExceptionHandler(), nullptr) << "start-up installs the handler";
}

TEST_F(StartupTest, PlayerKitGetsItsSettingsAndEmptyUserWhenSignedOut) {
    launch();
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->vrsBackendPlatID, "16");
    EXPECT_EQ(settings->vrsBackendSubplatID, "1606");
    EXPECT_EQ(settings->liveBackendPlatID, "10");
    EXPECT_EQ(settings->liveBackendSubplatID, "1051127002");
    EXPECT_EQ(settings->streamFormat, 0);
    EXPECT_EQ(settings->appIdentifier, "3015");
    EXPECT_EQ(settings->designatedLocalHLSServerPort, "6991");
    EXPECT_TRUE(settings->useDistributionNetworkingApi);
    EXPECT_TRUE(settings->isRelease);
    EXPECT_EQ(settings->token, "");
    EXPECT_EQ(settings->uid, "");
    EXPECT_FALSE(settings->portMappingEnabled) << "port mapping is off unless turned on";
    EXPECT_EQ(settings->shareServerAddress, "");
}

TEST_F(StartupTest, TheEnginePortMappingSettingsReachThePlayerKit) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(true, AppDelegate::kEnginePortMappingKey);
    defaults.setString("127.0.0.1", AppDelegate::kEngineShareAddressKey);
    defaults.setString("127.0.0.7", AppDelegate::kEngineGatewaySearchKey);
    launch();
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->portMappingEnabled);
    EXPECT_EQ(settings->shareServerAddress, "127.0.0.1");
    const std::string start = QMCloudService::startParameters(*settings);
    EXPECT_NE(start.find("&upnp=1&share_address=127.0.0.1&upnp_ssdp_address=127.0.0.7"), std::string::npos) << start;
}

TEST_F(StartupTest, PlayerKitStartsTheMediaEngineWhichTerminationStops) {
    launch();
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    const std::string start = QMCloudService::startParameters(*settings);
    EXPECT_EQ(start.rfind("port=6991&app_id=3015&auto_active=1&data_dir=", 0), 0u) << start;
    EXPECT_NE(
        start.find("&log_type=4&log_file=" + settings->logMessageFileDirectoryPath + "rvn-service.log&app_version="),
        std::string::npos)
        << start;
    ASSERT_TRUE(QMMediaPlayerInfrastructureContext::isCloudServiceReady());
    const int port = QMMediaPlayerInfrastructureContext::cloudServicePort();
    const auto& steps = delegate->startupSteps();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "player kit: media engine on 127.0.0.1:" + std::to_string(port)),
              steps.end());
    delegate->applicationWillTerminate();
    EXPECT_FALSE(QMMediaPlayerInfrastructureContext::isCloudServiceReady());
}

// Chat bullets of a side show its logo: start-up hands the player kit the
// application's image loader, so the picture is fetched once and then
// comes from the loader's cache.
TEST_F(StartupTest, ChatBulletsFetchTheirSidesLogoThroughTheImageLoader) {
    const std::string logo = ui::Image::withColor(ui::Color::redColor(), {48, 48})->pngData();
    nettest::LoopbackHttpServer logos([&](const nettest::LoopbackHttpServer::Request& request) {
        if (request.target != "/logos/team-7.png") return nettest::LoopbackHttpServer::Reply{404, "text/plain", "none"};
        return nettest::LoopbackHttpServer::Reply{200, "image/png", logo};
    });
    launch();
    auto bullet = [&] {
        auto model = std::make_shared<WNBubbletModel>();
        model->message = "好球";
        model->font = ui::Font::systemFont(20);
        model->role = "0";
        model->camp = "1";
        model->image = logos.url("/logos/team-7.png");
        auto item = std::make_shared<PXBulletItem>();
        item->setAppearenceStyle(1);
        item->setModel(model);
        return item;
    };
    auto first = bullet();
    EXPECT_FALSE(first->iconView()->isHidden());
    ASSERT_TRUE(testsupport::runMainUntil([&] {
        auto shown = first->iconView()->image();
        return shown && shown->bitmap();
    }));
    EXPECT_EQ(first->iconView()->image()->size(), (ui::Size{48, 48}));
    EXPECT_EQ(first->iconView()->image()->bitmap()->pixelAt(24, 24), (ui::Rgba{255, 0, 0, 255}));

    auto second = bullet();
    ASSERT_TRUE(second->iconView()->image()) << "the cached logo shows at once";
    auto requests = logos.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/logos/team-7.png");
}

TEST_F(StartupTest, PlayerKitGetsTheStoredUserAndANullTokenAsEmptyText) {
    auto& stack = coredata::Stack::shared();
    ASSERT_FALSE(stack.setupAutoMigratingStack(WNDataModel::make()).has_value());
    auto& context = stack.defaultContext();
    context.importObject(UserInfo::kEntityName, nlohmann::json::parse(R"({"user_id": "42", "ossToken": null})"));
    ASSERT_FALSE(context.saveToPersistentStoreAndWait().has_value());
    foundation::UserDefaults::standard().setString("42", UserManager::kCurrentUserKey);
    UserManager::sharedInstance().reloadForTesting();
    launch();
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    EXPECT_EQ(settings->uid, "42");
    EXPECT_EQ(settings->token, "");
    // Stored but never signed in: the comment service is signed out.
    EXPECT_TRUE(sdk::CommentClient::shared().signedInUser().userId.empty());
    EXPECT_EQ(sdk::CommentClient::shared().calls().back(), "logout");
}

TEST_F(StartupTest, StoreFileIsReadableBySqlite3) {
    launch();
    auto file = coredata::Stack::shared().storeFile();
    EXPECT_EQ(file.filename(), "Database.sqlite");
    ASSERT_TRUE(std::filesystem::exists(file));
    std::string output;
    ASSERT_EQ(testsupport::runCommand("sqlite3 '" + file.string() + "' 'PRAGMA integrity_check;' '.tables'", &output),
              0);
    EXPECT_NE(output.find("ok"), std::string::npos);
    EXPECT_NE(output.find("UserInfo"), std::string::npos) << output;
}

TEST_F(StartupTest, ServiceClientsGetTheKeysFromSettingsWhichAreNeverLogged) {
    launch();
    using Keys = WNServiceKeys;
    EXPECT_EQ(Keys::value(Keys::kAnalyticsAppKey).size(), 32u);
    EXPECT_TRUE(sdk::AnalyticsClient::shared().hasAppKey(Keys::value(Keys::kAnalyticsAppKey)));
    EXPECT_EQ(sdk::AnalyticsClient::shared().channelId(), "AppStore");
    EXPECT_EQ(KJAnalytics::providers().size(), 1u);
    EXPECT_TRUE(sdk::PushClient::shared().startedWith(Keys::value(Keys::kPushAppId), Keys::value(Keys::kPushAppKey),
                                                      Keys::value(Keys::kPushAppSecret)));
    EXPECT_TRUE(sdk::ShareClient::shared().registeredWithKey(Keys::value(Keys::kShareAppKey)));
    EXPECT_EQ(sdk::ShareClient::shared().activePlatforms(), (std::vector<int>{998, 997, 1}));
    EXPECT_EQ(sdk::ShareClient::shared().settings(998).at("authType"), "both");
    EXPECT_TRUE(sdk::CommentClient::shared().isRegistered());
    EXPECT_FALSE(sdk::CommentClient::shared().isRatingEnabled());
    EXPECT_FALSE(foundation::UserDefaults::standard().stringForKey("LaunchTime").empty());

    // The push client registers later, on the main loop; the remote
    // configuration answers later too. Nothing logged may hold a secret.
    ASSERT_TRUE(testsupport::runMainUntil([] { return !sdk::PushClient::shared().clientId().empty(); }));
    testsupport::runMainUntil([] { return false; }, 0.3);
    for (const char* key : {Keys::kAnalyticsAppKey, Keys::kPushAppKey, Keys::kPushAppSecret, Keys::kShareAppKey,
                            Keys::kWechatAppSecret, Keys::kWeiboAppSecret}) {
        EXPECT_FALSE(logger->contains(Keys::value(key))) << key;
    }
}

TEST_F(StartupTest, KeysComeFromTheSettingsFile) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "keys.plist",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                           "<key>PushAppId</key><string>otherPushAppId00000000a</string></dict></plist>");
    setenv("WN_SERVICE_KEYS_FILE", (dir / "keys.plist").c_str(), 1);
    WNServiceKeys::reload();
    EXPECT_EQ(WNServiceKeys::value(WNServiceKeys::kPushAppId), "otherPushAppId00000000a");
    EXPECT_EQ(WNServiceKeys::value(WNServiceKeys::kAnalyticsAppKey), "");
    // Without an analytics key the provider is left out and start-up goes on.
    launch();
    EXPECT_TRUE(KJAnalytics::providers().empty());
    EXPECT_EQ(ui::UserNotifications::shared().requestedTypes(), 7u) << "start-up went on to its end";
    unsetenv("WN_SERVICE_KEYS_FILE");
    WNServiceKeys::reload();
}

TEST_F(StartupTest, FirstLaunchDropsScheduledRemindersOnce) {
    auto& notifications = ui::UserNotifications::shared();
    notifications.scheduleLocalNotification({});
    launch();
    EXPECT_TRUE(notifications.scheduledLocalNotifications().empty());
    EXPECT_TRUE(foundation::UserDefaults::appGroup().boolForKey(AppDelegate::kLaunchedAppKey));

    notifications.scheduleLocalNotification({});
    delegate.reset();
    launch();
    EXPECT_EQ(notifications.scheduledLocalNotifications().size(), 1u);
}

// The application object drives the delegate and the pages' forwards alike.
TEST_F(StartupTest, LifeCycleReachesTheDelegateAndSubscribedPages) {
    struct Page : WNNotificationSubscriber {
        std::vector<std::string> calls;
        void applicationWillResignActive(const foundation::Notification&) override { calls.push_back("resign"); }
        void applicationDidEnterBackground(const foundation::Notification&) override { calls.push_back("background"); }
        void applicationWillEnterForeground(const foundation::Notification&) override { calls.push_back("foreground"); }
        void applicationDidBecomeActive(const foundation::Notification&) override { calls.push_back("active"); }
    };
    launch();
    ui::Application application;
    application.setDelegate(delegate);
    Page page;
    page.wn_addNotification();
    auto& notifications = ui::UserNotifications::shared();
    notifications.setApplicationIconBadgeNumber(3);

    application.becomeActive();
    EXPECT_TRUE(delegate->bIsActive());
    EXPECT_EQ(notifications.applicationIconBadgeNumber(), 0);
    application.enterBackground();
    EXPECT_FALSE(delegate->bIsActive());

    auto events = [] { return sdk::AnalyticsClient::shared().trackedEvents().size(); };
    // Permission on (as asked) while the stored flag says off: one turn-on event.
    application.becomeActive();
    ASSERT_EQ(events(), 1u);
    EXPECT_EQ(sdk::AnalyticsClient::shared().trackedEvents()[0].identifier, "app.setting_push_turnon");
    EXPECT_EQ(page.calls, (std::vector<std::string>{"active", "resign", "background", "foreground", "active"}));
    application.enterBackground();
    application.becomeActive();
    EXPECT_EQ(events(), 1u);
    notifications.setAllowedTypes(0);
    application.enterBackground();
    application.becomeActive();
    ASSERT_EQ(events(), 2u);
    EXPECT_EQ(sdk::AnalyticsClient::shared().trackedEvents()[1].identifier, "app.setting_push_turndown");
    EXPECT_FALSE(UserManager::sharedInstance().isPushSwitchOpened());
    page.wn_removeNotification();
}

TEST_F(StartupTest, TerminationEndsRemoteControlAndClosesTheStore) {
    launch();
    auto application = std::make_shared<ui::Application>();
    ui::Application::setShared(application);
    application->setDelegate(delegate);
    application->beginReceivingRemoteControlEvents();
    auto file = coredata::Stack::shared().storeFile();
    application->terminate();
    EXPECT_FALSE(application->isReceivingRemoteControlEvents());
    EXPECT_FALSE(coredata::Stack::shared().isSetUp());
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal")) << "a closed store has no log left";
    ui::Application::setShared(nullptr);
}

}  // namespace
