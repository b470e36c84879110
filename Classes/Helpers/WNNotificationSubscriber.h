#pragma once
#include "platform/foundation/Notification.h"

// Lets an object subscribe in one call to the application-wide
// notifications (network, keyboard, life cycle, covering views, notification
// launches) and receive each as a plain method call. The default bodies do
// nothing, so a subscriber overrides only what it wants.
class WNNotificationSubscriber {
public:
    virtual ~WNNotificationSubscriber();

    // Subscribes to the nine notifications, once (an earlier subscription is
    // dropped first).
    void wn_addNotification();
    // Removes exactly these nine subscriptions; others of the object stay.
    void wn_removeNotification();
    // Posts EditOrderAndCollect.
    static void wn_postCollectEditNotification();

    // status: 0 not reachable, 1 Wi-Fi, 2 mobile data.
    virtual void networkChanged(long status) {}
    virtual void keyboardWillShow(const foundation::Notification& notification) {}
    virtual void keyboardWillHide(const foundation::Notification& notification) {}
    virtual void applicationWillEnterForeground(const foundation::Notification& notification) {}
    virtual void applicationDidEnterBackground(const foundation::Notification& notification) {}
    virtual void applicationWillResignActive(const foundation::Notification& notification) {}
    virtual void applicationDidBecomeActive(const foundation::Notification& notification) {}
    virtual void mediaPlayerViewControllerAddtionView() {}
    virtual void appDidReceiveNotification(const foundation::Notification& notification) {}
};
