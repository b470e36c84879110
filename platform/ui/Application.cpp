#include "platform/ui/Application.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchDispatcher.h"
#include "platform/ui/UserNotifications.h"

namespace ui {

namespace {

std::shared_ptr<Application>& installed() {
    static std::shared_ptr<Application> application;
    return application;
}

}  // namespace

Application::Application() : dispatcher_(std::make_unique<TouchDispatcher>()) {}

Application::~Application() = default;

Application& Application::shared() {
    auto& app = installed();
    if (!app) app = std::make_shared<Application>();
    return *app;
}

void Application::setShared(std::shared_ptr<Application> application) { installed() = std::move(application); }

void Application::sendEvent(const Event& event) {
    if (ignoring_ > 0) {
        for (auto& touch : event.allTouches()) {
            if (touch->phase() == TouchPhase::Began) return;
        }
    }
    dispatcher_->dispatch(event);
}

void Application::endIgnoringInteractionEvents() {
    if (ignoring_ > 0) --ignoring_;
}

void Application::announce(void (ApplicationDelegate::*method)(), const char* notification) {
    if (auto delegate = delegate_.lock()) ((*delegate).*method)();
    foundation::NotificationCenter::defaultCenter().post(notification);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    enterForeground();
    state_ = ApplicationState::Active;
    announce(&ApplicationDelegate::applicationDidBecomeActive, kUIApplicationDidBecomeActiveNotification);
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    announce(&ApplicationDelegate::applicationWillResignActive, kUIApplicationWillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    resignActive();
    state_ = ApplicationState::Background;
    announce(&ApplicationDelegate::applicationDidEnterBackground, kUIApplicationDidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    announce(&ApplicationDelegate::applicationWillEnterForeground, kUIApplicationWillEnterForegroundNotification);
}

void Application::terminate() {
    announce(&ApplicationDelegate::applicationWillTerminate, kUIApplicationWillTerminateNotification);
}

bool Application::openURL(const std::string& url) {
    if (url.empty()) return false;
    openedURLs_.push_back(url);
    return true;
}

void Application::deliverLocalNotification(const LocalNotification& notification) {
    if (auto delegate = delegate_.lock()) delegate->applicationDidReceiveLocalNotification(notification);
}

void Application::deliverRemoteNotification(const std::map<std::string, std::string>& userInfo) {
    if (auto delegate = delegate_.lock()) delegate->applicationDidReceiveRemoteNotification(userInfo, nullptr);
}

}  // namespace ui
