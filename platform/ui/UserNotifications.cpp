#include "platform/ui/UserNotifications.h"

#include <algorithm>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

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
    std::vector<LocalNotification> list;
    for (const auto& entry : scheduled_) list.push_back(entry.notification);
    return list;
}

void UserNotifications::scheduleLocalNotification(LocalNotification notification) {
    double delay = std::max(0.0, notification.fireDate.timeIntervalSince(foundation::Date::now()));
    // The timer is made before the entry is listed; it cannot run before
    // this returns, as it runs on the main loop after this turn.
    auto holder = std::make_shared<uint64_t>(0);
    uint64_t timer = foundation::RunLoop::main().after(delay, [this, holder] { fire(*holder); });
    *holder = timer;
    std::lock_guard lock(mutex_);
    scheduled_.push_back({std::move(notification), timer});
}

void UserNotifications::setScheduledLocalNotifications(std::vector<LocalNotification> notifications) {
    cancelAllLocalNotifications();
    for (auto& notification : notifications) scheduleLocalNotification(std::move(notification));
}

void UserNotifications::cancelLocalNotification(const LocalNotification& notification) {
    std::vector<Scheduled> removed;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(scheduled_.begin(), scheduled_.end(),
                                  [&](const Scheduled& entry) { return entry.notification == notification; });
        if (found == scheduled_.end()) return;
        removed.push_back(*found);
        scheduled_.erase(found);
    }
    cancelTimers(removed);
}

void UserNotifications::cancelAllLocalNotifications() {
    std::vector<Scheduled> removed;
    {
        std::lock_guard lock(mutex_);
        removed.swap(scheduled_);
    }
    cancelTimers(removed);
}

void UserNotifications::cancelTimers(const std::vector<Scheduled>& entries) {
    for (const auto& entry : entries) foundation::RunLoop::main().cancel(entry.timer);
}

void UserNotifications::fire(uint64_t timer) {
    std::optional<LocalNotification> due;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(scheduled_.begin(), scheduled_.end(),
                                  [&](const Scheduled& entry) { return entry.timer == timer; });
        if (found == scheduled_.end()) return;
        due = std::move(found->notification);
        scheduled_.erase(found);
    }
    Application::shared().deliverLocalNotification(*due);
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
    cancelAllLocalNotifications();
    std::lock_guard lock(mutex_);
    badge_ = 0;
    requested_ = UserNotificationType::None;
    userAnswered_ = false;
    allowed_ = UserNotificationType::None;
    remote_ = false;
}

}  // namespace ui
