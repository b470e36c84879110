#pragma once
#include <functional>
#include <map>
#include <string>

namespace ui {

struct LocalNotification;

// Told by the application object of every change of its state, just before
// the matching notification is posted. Every method is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
    // A scheduled reminder fired (it is no longer scheduled).
    virtual void applicationDidReceiveLocalNotification(const LocalNotification& notification) {}
    // A push arrived; the handler is called once the application is done.
    virtual void applicationDidReceiveRemoteNotification(const std::map<std::string, std::string>& userInfo,
                                                         const std::function<void()>& completionHandler) {
        if (completionHandler) completionHandler();
    }
};

}  // namespace ui
