#pragma once
#include <memory>

#include "Classes/Helpers/WNNotificationSubscriber.h"
#include "Classes/Mine/Subscribe/WNSubscribeView.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/ui/ViewController.h"

class MenuItem;
class WNMenuItemAPI;
class WNSubscribeButton;
class WNSubscribeViewController;

class WNSubscribeViewControllerDelegate {
public:
    virtual ~WNSubscribeViewControllerDelegate() = default;
    // The panel saved the followed entries and is about to close.
    virtual void subscribePageWillDismiss(WNSubscribeViewController& panel,
                                          const std::shared_ptr<MenuItem>& selectedItem) {}
};

// The followed-competitions panel over the live hall: a dimmed backdrop and
// the editor in the middle, fed with the stored menu and then the service's.
// Closing (backdrop or add button) saves what the editor changed and tells
// the delegate once the editor has shrunk away.
class WNSubscribeViewController : public ui::ViewController,
                                  public WNNotificationSubscriber,
                                  public RequestCallBackDelegate,
                                  public WNSubscribeViewDelegate {
public:
    // User-defaults key: the panel was shown once.
    static constexpr const char* kDisplaySubscribePageKey = "DisplaySubscribePageKey";
    static constexpr double kEditorWidth = 585;
    static constexpr double kEditorHeight = 427;

    ~WNSubscribeViewController() override;

    std::weak_ptr<WNSubscribeViewControllerDelegate> delegate;
    // Handed to the delegate on closing; nobody sets it.
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }

    const std::shared_ptr<WNMenuItemAPI>& menuAPI();
    std::shared_ptr<ui::View> backgroundView;
    std::shared_ptr<WNSubscribeButton> subscribeButton;
    std::shared_ptr<WNSubscribeView> subscribeView;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void showAnimation();
    // The backdrop or the add button: save, shrink away, tell, dismiss.
    void hideAnimation();
    // Saves, tells the delegate and closes at once.
    void closePanel();
    void loadLocalData();
    void requestAllMenu();
    // A push or reminder is about to open a page: close at once, untold.
    void appDidReceiveNotification(const foundation::Notification& notification) override;

    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override {}

private:
    void saveToPersistentStore();
    void tellAndDismiss();

    std::shared_ptr<MenuItem> menuItem_;
    std::shared_ptr<WNMenuItemAPI> menuAPI_;
    bool closing_ = false;
};
