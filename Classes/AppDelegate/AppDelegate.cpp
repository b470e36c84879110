#include "Classes/AppDelegate/AppDelegate.h"

#include <cstdlib>

#include "Classes/Comment/WNReplyDataManager.h"
#include "Classes/Helpers/Views/UIImageViewWNWebCache.h"
#include "Classes/Helpers/WNAlertMethod.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "Classes/Helpers/WNNotificationNames.h"
#include "Classes/Helpers/WNServiceKeys.h"
#include "Classes/Helpers/WNUtitiesMethod.h"
#include "Classes/Mine/Controller/Login/WNLoginViewController.h"
#include "Classes/Root/WNTabBarController.h"
#include "Classes/Share/ShareAPIManager.h"
#include "NetworkService/API/WNConfigAPI.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "NetworkService/Model/WNDataModel.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletItem.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsConfiguration.h"
#include "analytics/MetrionProvider.h"
#include "analytics/WNAnalyticsService.h"
#include "analytics/WNProtobuf.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UncaughtExceptionHandler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/log/ConsoleLogger.h"
#include "platform/log/FileLogger.h"
#include "platform/log/Log.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/sdk/PushClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/UserNotifications.h"
#include "platform/ui/WKWebView.h"
#include "platform/ui/Window.h"

namespace {

// The application numbers Wi-Fi 1 and mobile data 2; the monitor the other way.
long applicationStatus(net::NetworkStatus status) {
    switch (status) {
        case net::NetworkStatus::ReachableViaWiFi: return 1;
        case net::NetworkStatus::ReachableViaWWAN: return 2;
        default: return 0;
    }
}

double systemVersion() { return std::atof(foundation::Device::current().systemVersion.c_str()); }

}  // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    foundation::NotificationCenter::defaultCenter().removeObserver(this);
    if (currentReachability_) currentReachability_->stopNotifier();
}

std::shared_ptr<AppDelegate> AppDelegate::shared() {
    return std::dynamic_pointer_cast<AppDelegate>(WNAppState::shared());
}

void AppDelegate::setShared(std::shared_ptr<AppDelegate> delegate) { WNAppState::setShared(std::move(delegate)); }

void AppDelegate::step(const std::string& name) {
    steps_.push_back(name);
    if (stepObserver_) stepObserver_(name);
}

bool AppDelegate::didFinishLaunchingWithOptions(const WNLaunchOptions& options) {
    setupCoreDataStack();
    setupMediaPlayerModule();
    registerBigDataConfiguration();
    allocationAppCompose();
    addNotification();
    startLaunchType(options);
    return true;
}

void AppDelegate::setupCoreDataStack() {
    const std::string label = std::string("store ") + kStoreName;
    auto& stack = coredata::Stack::shared();
    if (stack.isSetUp()) {
        step(label);
        return;
    }
    // No logger exists yet: what went wrong is kept and logged once the
    // loggers are in place, and the step's label says it at once.
    if (auto failure = stack.setupAutoMigratingStack(WNDataModel::make(), kStoreName)) {
        storeProblem_ = label + " could not be opened: " + failure->message;
        step(label + " failed: " + failure->message);
        return;
    }
    if (const auto& recovery = stack.lastRecovery()) {
        storeProblem_ = label + " could not be read (" + recovery->error.message + "); it was kept as " +
                        recovery->keptAs.string() + " and a new, empty store was made";
        step(label + " unreadable: kept as " + recovery->keptAs.filename().string() + ", new store made");
        return;
    }
    step(label);
}

void AppDelegate::setupMediaPlayerModule() {
    auto configuration = std::make_shared<QMMediaPlayerConfiguration>();
    configuration->vrsBackendPlatID = "16";
    configuration->vrsBackendSubplatID = "1606";
    configuration->liveBackendPlatID = "10";
    configuration->liveBackendSubplatID = "1051127002";
    configuration->streamFormat = 0;
    configuration->appIdentifier = "3015";
    configuration->designatedLocalHLSServerPort = "6991";
    configuration->useDistributionNetworkingApi = true;
    const auto& defaults = foundation::UserDefaults::standard();
    configuration->portMappingEnabled = defaults.boolForKey(kEnginePortMappingKey);
    configuration->shareServerAddress = defaults.stringForKey(kEngineShareAddressKey);
    configuration->portMappingSearchAddress = defaults.stringForKey(kEngineGatewaySearchKey);
    auto user = UserManager::sharedInstance().userInfo();
    configuration->token = user ? user->ossToken().value_or("") : "";
    configuration->uid = user ? user->userId().value_or("") : "";
    QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(configuration);
    const int port = QMMediaPlayerInfrastructureContext::cloudServicePort();
    if (port > 0)
        step("player kit: media engine on 127.0.0.1:" + std::to_string(port));
    else
        step("player kit: media engine did not start");
    installBulletLogoLoader();
}

// The player kit draws chat bullets but fetches no pictures itself: a
// sender's side logo comes through the application's image loader.
void AppDelegate::installBulletLogoLoader() {
    PXBulletItem::setLogoLoader([](const std::shared_ptr<ui::ImageView>& logoView, const std::string& url) {
        UIImageViewWNWebCache::wn_setImageWithURL(logoView, url, nullptr);
    });
    step("player kit: bullet logos through the image loader");
}

void AppDelegate::registerBigDataConfiguration() {
    auto configuration = std::make_shared<QMMediaPlayerBigDataConfiguration>();
    configuration->appName = "KorvantaHD";
    configuration->version = foundation::Bundle::main().shortVersion();
    QMMediaPlayerSDKAnalyticsReporter::sharedReporter().registerWithBigDataConfiguration(configuration);
    step("playback report configuration");
}

void AppDelegate::allocationAppCompose() {
    initRootController();
    setImageCacheLimit();
    startAnalytics();
    setupLoggingModule();
    startUpReachability();
    clearAllLocalNotification();
    configAPI()->start();
    step("remote configuration");
    ShareAPIManager::shareRegisterApp();
    step("share platforms");
    WNReplyDataManager::setLaunchTime();
    WNReplyDataManager::soravinStart();
    WNLoginViewController::installAsCommentLogin();
    step("comment service");
    startPushService();
    registerUserNotification();
}

void AppDelegate::initRootController() {
    window_ = std::make_shared<ui::Window>(ui::Window::screenBounds());
    window_->makeKeyAndVisible();
    tabbarController_ = std::make_shared<WNTabBarController>();
    window_->setRootViewController(tabbarController_);
    step("window and root tab bar");
}

void AppDelegate::setImageCacheLimit() {
    ui::ImageCache::shared().setMaxCacheSize(kImageCacheLimit);
    // Web pages' pictures come through the same loader and caches as the
    // application's own.
    ui::WKWebView::setPictureSource([](const std::string& url, ui::HtmlPage::PictureArrived arrived) {
        ImageLoader::shared().loadImage(
            url, 0,
            [arrived = std::move(arrived)](const std::shared_ptr<ui::Image>& image, const std::string&,
                                           ImageLoader::CacheType, const std::string&) { arrived(image); });
    });
    step("image cache limit");
}

void AppDelegate::startAnalytics() {
    std::shared_ptr<MetrionProvider> provider;
    try {
        provider = std::make_shared<MetrionProvider>(WNServiceKeys::value(WNServiceKeys::kAnalyticsAppKey));
    } catch (const std::invalid_argument&) {
        // A settings file without the key must not stop the application.
        WN_LOG_ERROR_TEXT("analytics provider not created: the analytics app key setting is empty");
    }
    bool inHouse = foundation::Bundle::main().name() == kInHouseBundleName;
    KJAnalytics::setupWithConfiguration(inHouse ? KJAnalyticsConfiguration::debugConfiguration()
                                                : KJAnalyticsConfiguration::standardConfiguration());
    KJAnalytics::registerProvider(provider);
    // The device-info report compares by the keychain device id.
    WNProtobuf::setDeviceIdSource(&WNUtitiesMethod::keyChainValue);
    step("analytics");
}

void AppDelegate::setupLoggingModule() {
    auto fileLogger = std::make_shared<logging::FileLogger>();
    fileLogger->setMaximumFileSize(1048576);
    fileLogger->setRollingFrequency(86400);
    fileLogger->logFileManager().setMaximumNumberOfLogFiles(7);
    logging::Log::addLogger(fileLogger);
    auto consoleLogger = std::make_shared<logging::ConsoleLogger>();
    consoleLogger->setColorsEnabled(true);
    logging::Log::addLogger(consoleLogger);
    if (!storeProblem_.empty()) WN_LOG_ERROR_TEXT(storeProblem_);
    step("logging");
}

void AppDelegate::startUpReachability() {
    currentReachability_ =
        net::Reachability::reachabilityWithHostName(net::ServiceHosts::shared().get(net::ServiceHost::Reachability));
    WNGlobleVariate::sharedInstance().setNetworkStatus(
        applicationStatus(currentReachability_->currentReachabilityStatus()));
    currentReachability_->startNotifier();
    step("reachability");
}

void AppDelegate::clearAllLocalNotification() {
    auto& group = foundation::UserDefaults::appGroup();
    if (!group.boolForKey(kLaunchedAppKey)) {
        auto& notifications = ui::UserNotifications::shared();
        if (!notifications.scheduledLocalNotifications().empty()) notifications.cancelAllLocalNotifications();
        group.setBool(true, kLaunchedAppKey);
        group.synchronize();
    }
    step("local notifications");
}

std::shared_ptr<WNConfigAPI> AppDelegate::configAPI() {
    if (!configAPI_) configAPI_ = WNRequest::createRequestWithDelegate<WNConfigAPI>(shared_from_this());
    return configAPI_;
}

void AppDelegate::startPushService() {
    sdk::PushClient::shared().start(WNServiceKeys::value(WNServiceKeys::kPushAppId),
                                    WNServiceKeys::value(WNServiceKeys::kPushAppKey),
                                    WNServiceKeys::value(WNServiceKeys::kPushAppSecret), weak_from_this());
    step("push service");
}

void AppDelegate::registerUserNotification() {
    if (systemVersion() >= 8) {
        auto& notifications = ui::UserNotifications::shared();
        notifications.registerUserNotificationSettings(
            ui::UserNotificationType::Badge | ui::UserNotificationType::Sound | ui::UserNotificationType::Alert);
        notifications.registerForRemoteNotifications();
    }
    step("notification permission");
}

void AppDelegate::addNotification() {
    foundation::NotificationCenter::defaultCenter().addObserver(
        this, net::kReachabilityChangedNotification, nullptr,
        [this](const foundation::Notification& notification) { reachabilityChange(notification); });
    step("reachability observer");
}

int AppDelegate::checkStartUpType(const WNLaunchOptions& options) {
    if (options.url) return 3;
    if (options.localNotification) return 1;
    if (options.remoteNotification) return 2;
    return 0;
}

void AppDelegate::startLaunchType(const WNLaunchOptions& options) {
    startupType_ = checkStartUpType(options);
    // Nothing of its own to do: an uncaught exception still ends the process.
    foundation::setUncaughtExceptionHandler([](std::exception_ptr) {});
    step("launch type " + std::to_string(startupType_));
    // Not yet active: the reminder's match page opens over the first tab.
    if (startupType_ == 1) {
        ui::LocalNotification launching;
        launching.userInfo = *options.localNotification;
        handleLaunchWithLocalNotification(launching);
    }
}

void AppDelegate::reachabilityChange(const foundation::Notification& notification) {
    if (!currentReachability_ || notification.object != currentReachability_.get()) return;
    auto& state = WNGlobleVariate::sharedInstance();
    state.setPreviousNetStatus(state.networkStatus());
    long status = applicationStatus(currentReachability_->currentReachabilityStatus());
    state.setNetworkStatus(status);
    foundation::NotificationCenter::defaultCenter().post(kWNNetWorkChangedNotification, currentReachability_.get());
    if (status == 0) WNAlertMethod::sharedAlertManager().postNetworkNotReachableMessage();
}

bool AppDelegate::isPushSettingsTurnOn() {
    auto& notifications = ui::UserNotifications::shared();
    if (systemVersion() <= 7.9) return notifications.isRegisteredForRemoteNotifications();
    return notifications.currentSettingsTypes() != 0;
}

void AppDelegate::pushSettingsTurnOnAndOff() {
    bool current = isPushSettingsTurnOn();
    auto& users = UserManager::sharedInstance();
    if (current != users.isPushSwitchOpened()) {
        if (current)
            WNAnalyticsService::appSettingPushTurnOn();
        else
            WNAnalyticsService::appSettingPushTurnDown();
    }
    users.setIsPushSwitchOpened(current);
}

bool AppDelegate::isNetworkReachable() const {
    return currentReachability_ &&
           currentReachability_->currentReachabilityStatus() != net::NetworkStatus::NotReachable;
}

std::shared_ptr<ui::ViewController> AppDelegate::firstViewController() const {
    if (!tabbarController_) return nullptr;
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabbarController_->selectedViewController());
    return navigation ? navigation->topViewController() : nullptr;
}

void AppDelegate::applicationWillResignActive() { bIsActive_ = false; }

void AppDelegate::applicationWillEnterForeground() { pushSettingsTurnOnAndOff(); }

void AppDelegate::applicationDidBecomeActive() {
    ui::UserNotifications::shared().setApplicationIconBadgeNumber(0);
    bIsActive_ = true;
}

void AppDelegate::applicationWillTerminate() {
    ui::Application::shared().endReceivingRemoteControlEvents();
    UserManager::sharedInstance().clearOtherUserInfo();
    coredata::Stack::shared().cleanUp();
    QMMediaPlayerInfrastructureContext::shutdown();
}
