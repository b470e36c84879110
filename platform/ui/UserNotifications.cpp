#include "platform/ui/UserNotifications.h"

namespace ui {

UserNotifications& UserNotifications::shared() {
    static UserNotifications instance;
    return instance;
}

long UserNotifications::applicationIconBadgeNumber() const {
    std::lock_guard lock(mutex_);
    return badge_;
}

void UserNotifications::setApplicationIconBadgeNumber(long number) {
    std::lock_guard lock(mutex_);
    badge_ = number;
}

std::vector<LocalNotification> UserNotifications::scheduledLocalNotifications() const {
    std::lock_guard lock(mutex_);
    return scheduled_;
}

void UserNotifications::scheduleLocalNotification(LocalNotification notification) {
    std::lock_guard lock(mutex_);
    scheduled_.push_back(std::move(notification));
}

void UserNotifications::cancelAllLocalNotifications() {
    std::lock_guard lock(mutex_);
    scheduled_.clear();
}

void UserNotifications::registerUserNotificationSettings(unsigned types) {
    std::lock_guard lock(mutex_);
    requested_ = types;
}

unsigned UserNotifications::requestedTypes() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

unsigned UserNotifications::currentSettingsTypes() const {
    std::lock_guard lock(mutex_);
    // Until the user answers, the headless user allows what was asked.
    return userAnswered_ ? allowed_ : requested_;
}

void UserNotifications::setAllowedTypes(unsigned types) {
    std::lock_guard lock(mutex_);
    userAnswered_ = true;
    allowed_ = types;
}

void UserNotifications::registerForRemoteNotifications() {
    std::lock_guard lock(mutex_);
    remote_ = true;
}

bool UserNotifications::isRegisteredForRemoteNotifications() const {
    std::lock_guard lock(mutex_);
    return remote_;
}

void UserNotifications::resetForTesting() {
    std::lock_guard lock(mutex_);
    badge_ = 0;
    scheduled_.clear();
    requested_ = UserNotificationType::None;
    userAnswered_ = false;
    allowed_ = UserNotificationType::None;
    remote_ = false;
}

}  // namespace ui
