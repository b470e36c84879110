#pragma once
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

    std::vector<LocalNotification> scheduledLocalNotifications() const;
    void scheduleLocalNotification(LocalNotification notification);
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
    mutable std::mutex mutex_;
    long badge_ = 0;
    std::vector<LocalNotification> scheduled_;
    unsigned requested_ = UserNotificationType::None;
    bool userAnswered_ = false;
    unsigned allowed_ = UserNotificationType::None;
    bool remote_ = false;
};

}  // namespace ui
