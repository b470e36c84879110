#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

// Posted on the default centre (no object) when the process runs short of
// memory: caches let go of what they can rebuild.
constexpr const char* kUIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

// Life-cycle notifications, posted on the default centre (no object) after
// the delegate heard of the change.
constexpr const char* kUIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
constexpr const char* kUIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
constexpr const char* kUIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
constexpr const char* kUIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
constexpr const char* kUIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

class ApplicationDelegate;
struct LocalNotification;
class Event;
class TouchDispatcher;

// Launching counts as inactive: the application is not yet in front.
enum class ApplicationState { Active, Inactive, Background };

// The application object: every touch event passes through sendEvent, so a
// subclass installed with setShared sees them all before views do.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& shared();
    // Installs the application's own subclass (null goes back to the plain one).
    static void setShared(std::shared_ptr<Application> application);

    // Delivers the event to gesture recognizers and views. Overrides call it.
    virtual void sendEvent(const Event& event);

    // While ignoring (nested calls count), new touches are dropped.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

    void setDelegate(std::weak_ptr<ApplicationDelegate> delegate) { delegate_ = std::move(delegate); }
    ApplicationState applicationState() const { return state_; }

    // State changes, as the system drives them. Each passes through the
    // states in between (a background application that becomes active first
    // enters the foreground) and does nothing when already there.
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    // The process is about to end: the delegate's last chance to save.
    void terminate();

    // Remote-control events (the media keys) reach the application only
    // between these calls.
    void beginReceivingRemoteControlEvents() { receivingRemoteControl_ = true; }
    void endReceivingRemoteControlEvents() { receivingRemoteControl_ = false; }
    bool isReceivingRemoteControlEvents() const { return receivingRemoteControl_; }

    // Headless, opening a URL hands it to nobody: it is kept in the order
    // opened so that callers can be checked. False for an empty text.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

    // The system hands a notification to the application: a reminder whose
    // fire date came, or a push (its user info).
    void deliverLocalNotification(const LocalNotification& notification);
    void deliverRemoteNotification(const std::map<std::string, std::string>& userInfo);

    // While disabled the screen never dims or locks (a video is playing).
    void setIdleTimerDisabled(bool disabled) { idleTimerDisabled_ = disabled; }
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }

private:
    // Tells the delegate (by member) and then posts the notification.
    void announce(void (ApplicationDelegate::*method)(), const char* notification);

    std::unique_ptr<TouchDispatcher> dispatcher_;
    int ignoring_ = 0;
    std::weak_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool receivingRemoteControl_ = false;
    std::vector<std::string> openedURLs_;
    bool idleTimerDisabled_ = false;
};

}  // namespace ui
