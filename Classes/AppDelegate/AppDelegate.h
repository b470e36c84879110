#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/AppDelegate/WNLaunchOptions.h"
#include "Classes/AppState/WNAppState.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/Notification.h"
#include "platform/sdk/PushClientDelegate.h"
#include "platform/ui/ApplicationDelegate.h"

namespace net {
class Reachability;
}
namespace ui {
struct LocalNotification;
class ViewController;
class Window;
}  // namespace ui
class WNConfigAPI;
class WNTabBarController;

// The application delegate: the ordered start-up, the life cycle, the
// reachability monitor behind the network state, and the app-wide flags
// pages reach through the app state it answers. Everything runs on the main
// thread.
class AppDelegate : public WNAppState,
                    public ui::ApplicationDelegate,
                    public RequestCallBackDelegate,
                    public sdk::PushClientDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // App-group key: YES once the application has launched.
    static constexpr const char* kLaunchedAppKey = "launchedApp";
    // User-defaults keys (standard domain) of the media engine's port
    // mapping: a bool that turns it on, the share server's address and
    // where the gateway search goes.
    static constexpr const char* kEnginePortMappingKey = "enginePortMapping";
    static constexpr const char* kEngineShareAddressKey = "engineShareAddress";
    static constexpr const char* kEngineGatewaySearchKey = "engineGatewaySearch";
    static constexpr uint64_t kImageCacheLimit = 100000000;  // bytes
    static constexpr const char* kInHouseBundleName = "KorvantaHD_inHouse";
    static constexpr const char* kStoreName = "Database.sqlite";

    AppDelegate();
    ~AppDelegate() override;

    // The process's delegate (set by the application's main), which is also
    // the process's app state.
    static std::shared_ptr<AppDelegate> shared();
    static void setShared(std::shared_ptr<AppDelegate> delegate);

    bool didFinishLaunchingWithOptions(const WNLaunchOptions& options);
    // Life cycle, driven by the application object (ui::Application).
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;

    bool isNetworkReachable() const override;
    bool isWatchingNetwork() const override { return currentReachability_ != nullptr; }
    // The top page of the selected tab's navigation controller.
    std::shared_ptr<ui::ViewController> firstViewController() const;

    const std::shared_ptr<ui::Window>& window() const override { return window_; }
    const std::shared_ptr<WNTabBarController>& tabbarController() const { return tabbarController_; }
    std::shared_ptr<WNConfigAPI> configAPI();
    const std::shared_ptr<net::Reachability>& currentReachability() const { return currentReachability_; }
    bool airPlayState() const override { return airPlayState_; }
    void setAirPlayState(bool state) override { airPlayState_ = state; }
    bool isAutoPlay() const override { return isAutoPlay_; }
    void setIsAutoPlay(bool autoPlay) override { isAutoPlay_ = autoPlay; }
    // 0 plain, 1 local notification, 2 remote notification, 3 URL.
    int startupType() const { return startupType_; }
    // How options launch the process: a URL counts first, then a local
    // notification, then a remote one.
    static int checkStartUpType(const WNLaunchOptions& options);
    bool bIsActive() const { return bIsActive_; }

    // The start-up steps in the order they ran, and a hook told of each.
    const std::vector<std::string>& startupSteps() const { return steps_; }
    void setStepObserver(std::function<void(const std::string&)> observer) { stepObserver_ = std::move(observer); }

    // RequestCallBackDelegate: the configuration's effect lies in the request.
    void requestCallbackSuccess(WNRequest& request) override {}
    void requestCallbackFailure(WNRequest& request) override {}

    // ---- notification routing (AppDelegateNotifications.cpp). Pages open
    // only while the application is not active (a tap on a notification from
    // the background), pushed onto the selected tab's navigation controller.
    using UserInfo = std::map<std::string, std::string>;
    // App-group key of the push service client id.
    static constexpr const char* kPushClientIdKey = "pushClientId";
    static constexpr const char* kDeviceTokenKey = "deviceTokenStr";
    // Action code of a message the push client received.
    static constexpr int kPushReceivedAction = 90001;
    static constexpr const char* kLaterRemindAction = "laterRemindAction";
    static constexpr const char* kPlayAction = "playAction";

    void applicationDidReceiveRemoteNotification(const UserInfo& userInfo,
                                                 const std::function<void()>& completionHandler) override;
    // The variant without a completion handler only clears the badge.
    void applicationDidReceiveRemoteNotification(const UserInfo& userInfo);
    void applicationDidReceiveLocalNotification(const ui::LocalNotification& notification) override;
    void handleActionWithIdentifier(const std::string& identifier, const UserInfo& userInfo,
                                    const std::function<void()>& completionHandler);
    void didRegisterUserNotificationSettings();
    // description: the token as the system writes it, "<hex groups>".
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& description);
    void didFailToRegisterForRemoteNotifications();
    void performFetchWithCompletionHandler(const std::function<void()>& completionHandler);
    void pushClientDidRegister(const std::string& clientId) override;
    void pushClientDidReceivePayload(const std::string& payload, const std::string& taskId,
                                     const std::string& messageId, bool offline, const std::string& appId) override;

    void handleLaunchWithRemoteNotification(const UserInfo& userInfo);
    void handleLaunchWithLocalNotification(const ui::LocalNotification& notification);
    // Ids of 99999 or less get "005" appended (an empty id becomes "005").
    static std::optional<std::string> matchIdWithSuffix(const std::optional<std::string>& matchId);
    void playMatch(const std::optional<std::string>& matchId);
    void loadNewsDetail(const std::string& newsId);
    void specialTopicDetailViewController(const std::string& topicId);
    // Only http and https addresses open; any other is logged and dropped.
    void loadWebViewController(const std::string& url);
    void loadAlbumViewController(const std::string& albumId);

    void reachabilityChange(const foundation::Notification& notification);
    void pushSettingsTurnOnAndOff();
    static bool isPushSettingsTurnOn();

private:
    void step(const std::string& name);
    void setupCoreDataStack();
    void setupMediaPlayerModule();
    void installBulletLogoLoader();
    void registerBigDataConfiguration();
    void allocationAppCompose();
    void initRootController();
    void setImageCacheLimit();
    void startAnalytics();
    void setupLoggingModule();
    void startUpReachability();
    void clearAllLocalNotification();
    void startPushService();
    void registerUserNotification();
    void addNotification();
    void startLaunchType(const WNLaunchOptions& options);
    // Pushes the page, animated, over the top page of the selected tab.
    void pushPage(const std::shared_ptr<ui::ViewController>& page);
    void openPushPage(int kind, const UserInfo& payload);
    // The scheduled reminders are given back a copy of their own list.
    static void reassignLocalNotifications();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<WNTabBarController> tabbarController_;
    std::shared_ptr<WNConfigAPI> configAPI_;
    std::shared_ptr<net::Reachability> currentReachability_;
    bool airPlayState_ = false;
    bool isAutoPlay_ = false;
    int startupType_ = 0;
    bool bIsActive_ = false;
    std::vector<std::string> steps_;
    // Why the store could not be used as it was; logged once loggers exist.
    std::string storeProblem_;
    std::function<void(const std::string&)> stepObserver_;
};
