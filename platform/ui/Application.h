#pragma once
#include <memory>

namespace ui {

// Posted on the default centre (no object) when the process runs short of
// memory: caches let go of what they can rebuild.
constexpr const char* kUIApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";

class Event;
class TouchDispatcher;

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

private:
    std::unique_ptr<TouchDispatcher> dispatcher_;
    int ignoring_ = 0;
};

}  // namespace ui
