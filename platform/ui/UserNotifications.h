#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

namespace ui {

// A reminder the application scheduled with the system.
struct LocalNotification {
    foundation::Date fireDate;
    std::string alertBody;
    std::string category;
    std::map<std::string, std::string> userInfo;

    bool operator==(const LocalNotification&) const = default;
};

// Kinds of user notification the user allowed (bit set).
namespace UserNotificationType {
constexpr unsigned None = 0;
constexpr unsigned Badge = 1 << 0;
constexpr unsigned Sound = 1 << 1;
constexpr unsigned Alert = 1 << 2;
}  // namespace UserNotificationType

// The system side of notifications for this application: the icon badge,
// scheduled local notifications, the registered notification settings and
// the registration for remote notifications. Tests play the user by
// setting the allowed types.
class UserNotifications {
public:
    static UserNotifications& shared();

    long applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(long number);

    // A scheduled reminder fires on the main run loop when the process clock
    // reaches its fire date (at once for a date gone by): it leaves the list
    // and goes to the application (Application::deliverLocalNotification).
    // On the virtual clock a test fires reminders by advancing the loop.
    std::vector<LocalNotification> scheduledLocalNotifications() const;
    void scheduleLocalNotification(LocalNotification notification);
    // Replaces the whole list (each one scheduled again).
    void setScheduledLocalNotifications(std::vector<LocalNotification> notifications);
    // Removes the first scheduled reminder equal to this one.
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();

    // What the application asked for; the user's answer is allowedTypes.
    void registerUserNotificationSettings(unsigned types);
    unsigned requestedTypes() const;
    // The types of the current settings (what the user allows).
    unsigned currentSettingsTypes() const;
    void setAllowedTypes(unsigned types);
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const;

    void resetForTesting();

private:
    struct Scheduled {
        LocalNotification notification;
        uint64_t timer = 0;
    };
    void fire(uint64_t timer);
    void cancelTimers(const std::vector<Scheduled>& entries);

    mutable std::mutex mutex_;
    long badge_ = 0;
    std::vector<Scheduled> scheduled_;
    unsigned requested_ = UserNotificationType::None;
    bool userAnswered_ = false;
    unsigned allowed_ = UserNotificationType::None;
    bool remote_ = false;
};

}  // namespace ui
