#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes/AppDelegate/WNLaunchOptions.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/Notification.h"
#include "platform/sdk/PushClientDelegate.h"
#include "platform/ui/ApplicationDelegate.h"

namespace net { class Reachability; }
namespace ui { class ViewController; class Window; }
class WNConfigAPI;
class WNTabBarController;

// The application delegate: the ordered start-up, the life cycle, the
// reachability monitor behind the network state, and the app-wide flags
// pages reach through it. Everything runs on the main thread.
class AppDelegate : public ui::ApplicationDelegate,
                    public RequestCallBackDelegate,
                    public sdk::PushClientDelegate,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    // App-group key: YES once the application has launched.
    static constexpr const char* kLaunchedAppKey = "launchedApp";
    static constexpr uint64_t kImageCacheLimit = 100000000;  // bytes
    static constexpr const char* kInHouseBundleName = "KorvantaHD_inHouse";
    static constexpr const char* kStoreName = "Database.sqlite";

    AppDelegate();
    ~AppDelegate() override;

    // The process's delegate (set by the application's main).
    static std::shared_ptr<AppDelegate> shared();
    static void setShared(std::shared_ptr<AppDelegate> delegate);

    bool didFinishLaunchingWithOptions(const WNLaunchOptions& options);
    // Life cycle, driven by the application object (ui::Application).
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override;
    void applicationDidBecomeActive() override;
    void applicationWillTerminate() override;

    bool isNetworkReachable() const;
    // The top page of the selected tab's navigation controller.
    std::shared_ptr<ui::ViewController> firstViewController() const;

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    const std::shared_ptr<WNTabBarController>& tabbarController() const { return tabbarController_; }
    std::shared_ptr<WNConfigAPI> configAPI();
    const std::shared_ptr<net::Reachability>& currentReachability() const { return currentReachability_; }
    bool airPlayState() const { return airPlayState_; }
    void setAirPlayState(bool state) { airPlayState_ = state; }
    bool isAutoPlay() const { return isAutoPlay_; }
    void setIsAutoPlay(bool autoPlay) { isAutoPlay_ = autoPlay; }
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

    void reachabilityChange(const foundation::Notification& notification);
    void pushSettingsTurnOnAndOff();
    static bool isPushSettingsTurnOn();

private:
    void step(const std::string& name);
    void setupCoreDataStack();
    void setupMediaPlayerModule();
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
