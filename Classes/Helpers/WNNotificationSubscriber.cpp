#include "Classes/Helpers/WNNotificationSubscriber.h"

#include "Classes/Helpers/WNNotificationNames.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Keyboard.h"

namespace {

using Forward = void (*)(WNNotificationSubscriber&, const foundation::Notification&);

struct Subscription {
    const char* name;
    Forward forward;
};

// The monitor's platform numbering (1 mobile, 2 Wi-Fi) turned into the
// application's (1 Wi-Fi, 2 mobile).
long applicationStatus(const foundation::Notification& notification) {
    auto* monitor = static_cast<const net::Reachability*>(notification.object);
    if (!monitor) return 0;
    switch (monitor->currentReachabilityStatus()) {
        case net::NetworkStatus::ReachableViaWiFi: return 1;
        case net::NetworkStatus::ReachableViaWWAN: return 2;
        default: return 0;
    }
}

const Subscription kSubscriptions[] = {
    {kWNNetWorkChangedNotification, [](auto& s, auto& n) { s.networkChanged(applicationStatus(n)); }},
    {ui::kUIKeyboardWillShowNotification, [](auto& s, auto& n) { s.keyboardWillShow(n); }},
    {ui::kUIKeyboardWillHideNotification, [](auto& s, auto& n) { s.keyboardWillHide(n); }},
    {kUIApplicationWillEnterForegroundNotification, [](auto& s, auto& n) { s.applicationWillEnterForeground(n); }},
    {kUIApplicationDidEnterBackgroundNotification, [](auto& s, auto& n) { s.applicationDidEnterBackground(n); }},
    {kUIApplicationWillResignActiveNotification, [](auto& s, auto& n) { s.applicationWillResignActive(n); }},
    {kUIApplicationDidBecomeActiveNotification, [](auto& s, auto& n) { s.applicationDidBecomeActive(n); }},
    {kMediaPlayerViewControllerAddtionView, [](auto& s, auto&) { s.mediaPlayerViewControllerAddtionView(); }},
    {kAPPDidReceiveNotification, [](auto& s, auto& n) { s.appDidReceiveNotification(n); }},
};

}  // namespace

WNNotificationSubscriber::~WNNotificationSubscriber() { wn_removeNotification(); }

void WNNotificationSubscriber::wn_addNotification() {
    wn_removeNotification();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const auto& subscription : kSubscriptions) {
        Forward forward = subscription.forward;
        center.addObserver(this, subscription.name, nullptr,
                           [this, forward](const foundation::Notification& n) { forward(*this, n); });
    }
}

void WNNotificationSubscriber::wn_removeNotification() {
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (const auto& subscription : kSubscriptions) center.removeObserver(this, subscription.name);
}

void WNNotificationSubscriber::wn_postCollectEditNotification() {
    foundation::NotificationCenter::defaultCenter().post(kEditOrderAndCollect);
}
