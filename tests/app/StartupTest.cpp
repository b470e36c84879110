#include <gtest/gtest.h>

#include "Classes/AppDelegate/AppDelegate.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Mine/UserManager.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/WNDataModel.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "analytics/KJAnalytics.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/sdk/AnalyticsClient.h"
#include "platform/sdk/CommentClient.h"
#include "platform/sdk/PushClient.h"
#include "platform/sdk/ShareClient.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/Window.h"
#include <nlohmann/json.hpp>
#include "tests/app/AppTestSupport.h"
#include "tests/app/ConfigServer.h"
#include "tests/support/TestSupport.h"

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

TEST_F(StartupTest, StepsRunInOrder) {
    launch();
    const std::vector<std::string> expected = {
        "store Database.sqlite", "player kit", "playback report configuration", "window and root tab bar",
        "image cache limit", "analytics", "logging", "reachability", "local notifications", "remote configuration",
        "share platforms", "comment service", "push service", "notification permission", "reachability observer",
        "launch type 0"};
    EXPECT_EQ(delegate->startupSteps(), expected);
    EXPECT_TRUE(delegate->window()->isKeyWindow());
    EXPECT_EQ(delegate->window()->rootViewController().get(), delegate->tabbarController().get());
    EXPECT_EQ(ui::ImageCache::shared().maxCacheSize(), 100000000u);
    EXPECT_TRUE(QMMediaPlayerSDKAnalyticsReporter::sharedReporter().isReportingEnabled());
    EXPECT_EQ(QMMediaPlayerSDKAnalyticsReporter::sharedReporter().configuration()->appName, "KorvantaHD");
    EXPECT_EQ(ui::UserNotifications::shared().requestedTypes(), 7u);
    EXPECT_FALSE(delegate->bIsActive());
}

TEST_F(StartupTest, PlayerKitGetsItsSettingsAndEmptyUserWhenSignedOut) {
    launch();
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(QMMediaPlayerInfrastructureContext::isStarted());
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
    EXPECT_EQ(sdk::CommentClient::shared().signedInUser().userId, "42");
}

TEST_F(StartupTest, StoreFileIsReadableBySqlite3) {
    launch();
    auto file = coredata::Stack::shared().storeFile();
    EXPECT_EQ(file.filename(), "Database.sqlite");
    ASSERT_TRUE(std::filesystem::exists(file));
    std::string output;
    ASSERT_EQ(testsupport::runCommand("sqlite3 '" + file.string() + "' 'PRAGMA integrity_check;' '.tables'", &output), 0);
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
    EXPECT_EQ(delegate->startupSteps().back(), "launch type 0");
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

TEST_F(StartupTest, LifeCycleFlagsBadgeAndPushPermission) {
    launch();
    auto& notifications = ui::UserNotifications::shared();
    notifications.setApplicationIconBadgeNumber(3);
    delegate->applicationDidBecomeActive();
    EXPECT_TRUE(delegate->bIsActive());
    EXPECT_EQ(notifications.applicationIconBadgeNumber(), 0);
    delegate->applicationWillResignActive();
    EXPECT_FALSE(delegate->bIsActive());

    auto events = [] { return sdk::AnalyticsClient::shared().trackedEvents().size(); };
    // Permission on (as asked) while the stored flag says off: one turn-on event.
    delegate->applicationWillEnterForeground();
    ASSERT_EQ(events(), 1u);
    EXPECT_EQ(sdk::AnalyticsClient::shared().trackedEvents()[0].identifier, "app.setting_push_turnon");
    delegate->applicationWillEnterForeground();
    EXPECT_EQ(events(), 1u);
    notifications.setAllowedTypes(0);
    delegate->applicationWillEnterForeground();
    ASSERT_EQ(events(), 2u);
    EXPECT_EQ(sdk::AnalyticsClient::shared().trackedEvents()[1].identifier, "app.setting_push_turndown");
    EXPECT_FALSE(UserManager::sharedInstance().isPushSwitchOpened());
}

}  // namespace
