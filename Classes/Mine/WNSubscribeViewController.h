#pragma once
#include <memory>

#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "platform/ui/ViewController.h"

class MenuItem;
class WNSubscribeViewController;

class WNSubscribeViewControllerDelegate {
public:
    virtual ~WNSubscribeViewControllerDelegate() = default;
    // The panel saved the followed entries and is about to close.
    virtual void subscribePageWillDismiss(WNSubscribeViewController& panel, const std::shared_ptr<MenuItem>& selectedItem) {}
};

// The followed-competitions panel. For now it marks itself shown once and
// closes by closePanel(), after the user's edits of the followed MenuItem
// rows; the editing grid comes with the account feature.
class WNSubscribeViewController : public ui::ViewController, public WNNotificationSubscriber {
public:
    // User-defaults key: the panel was shown once.
    static constexpr const char* kDisplaySubscribePageKey = "DisplaySubscribePageKey";

    ~WNSubscribeViewController() override;

    std::weak_ptr<WNSubscribeViewControllerDelegate> delegate;
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    // Saves the followed entries, tells the delegate and closes.
    void closePanel();
    // A push or reminder is about to open a page: close at once, untold.
    void appDidReceiveNotification(const foundation::Notification& notification) override;

private:
    std::shared_ptr<MenuItem> menuItem_;
};
