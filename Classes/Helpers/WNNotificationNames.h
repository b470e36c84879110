#pragma once
#include "platform/ui/Application.h"

// Notifications the application shell posts on the default centre (main thread).

// The network status changed; WNGlobleVariate already holds the new status.
// Object: the reachability monitor.
constexpr const char* kWNNetWorkChangedNotification = "kWNNetWorkChangedNotification";
// A page is about to open for a push or reminder: open panels close.
constexpr const char* kAPPDidReceiveNotification = "kAPPDidReceiveNotification";
// Something now covers the player: visible players pause, to continue later.
constexpr const char* kMediaPlayerViewControllerAddtionView = "kMediaPlayerViewControllerAddtionView";
// A touch began anywhere; user info "data" holds the event.
constexpr const char* kUINotificationForTouchEvent = "kUINotificationForTouchEvent";
// A panel opens over the page: any keyboard goes down. No object.
constexpr const char* kKeyboardNeedHideNotification = "KeyboardNeedHideNotification";
// The user's favourites or reservations changed.
constexpr const char* kEditOrderAndCollect = "EditOrderAndCollect";

// The platform's application life-cycle notifications.
constexpr const char* kUIApplicationWillEnterForegroundNotification = ui::kUIApplicationWillEnterForegroundNotification;
constexpr const char* kUIApplicationDidEnterBackgroundNotification = ui::kUIApplicationDidEnterBackgroundNotification;
constexpr const char* kUIApplicationWillResignActiveNotification = ui::kUIApplicationWillResignActiveNotification;
constexpr const char* kUIApplicationDidBecomeActiveNotification = ui::kUIApplicationDidBecomeActiveNotification;
