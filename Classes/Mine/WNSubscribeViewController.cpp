#include "Classes/Mine/WNSubscribeViewController.h"

#include "Classes/Mine/WNSubscribeButton.h"
#include "NetworkService/API/WNMenuItemAPI.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TapGestureRecognizer.h"

WNSubscribeViewController::~WNSubscribeViewController() { wn_removeNotification(); }

const std::shared_ptr<WNMenuItemAPI>& WNSubscribeViewController::menuAPI() {
    if (!menuAPI_)
        menuAPI_ = WNRequest::createRequestWithDelegate<WNMenuItemAPI>(
            std::dynamic_pointer_cast<RequestCallBackDelegate>(shared_from_this()));
    return menuAPI_;
}

void WNSubscribeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNSubscribeViewController>(shared_from_this()));
    view()->setBackgroundColor(ui::Color::clearColor());
    ui::Rect bounds = view()->bounds();

    backgroundView = std::make_shared<ui::View>(bounds);
    backgroundView->setBackgroundColor(ui::Color::rgb(0, 0, 0, 0.75));
    backgroundView->setAlpha(0);
    backgroundView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>([weakSelf](ui::GestureRecognizer&) {
        if (auto self = weakSelf.lock()) self->hideAnimation();
    }));
    view()->addSubview(backgroundView);

    subscribeButton = std::make_shared<WNSubscribeButton>();
    subscribeButton->setBackgroundColor(ui::Color::clearColor());
    subscribeButton->setFrame({bounds.size.width - 44, 20.5, 44, 44});
    subscribeButton->addTarget(
        this,
        [weakSelf](ui::Control&) {
            if (auto self = weakSelf.lock()) self->hideAnimation();
        },
        ui::ControlEvent::TouchUpInside);
    view()->addSubview(subscribeButton);

    subscribeView = WNSubscribeView::create({(bounds.size.width - kEditorWidth) / 2,
                                             (bounds.size.height - kEditorHeight) / 2, kEditorWidth, kEditorHeight});
    subscribeView->setBackgroundColor(ui::Color::whiteColor());
    subscribeView->layer().setCornerRadius(4);
    subscribeView->setClipsToBounds(true);
    subscribeView->delegate =
        std::weak_ptr<WNSubscribeViewDelegate>(std::static_pointer_cast<WNSubscribeViewController>(shared_from_this()));
    subscribeView->setHidden(true);
    view()->addSubview(subscribeView);

    auto& defaults = foundation::UserDefaults::standard();
    subscribeView->focusOnMine = defaults.boolForKey(kDisplaySubscribePageKey);
    defaults.setBool(true, kDisplaySubscribePageKey);
    defaults.synchronize();
    loadLocalData();
    requestAllMenu();
}

void WNSubscribeViewController::loadLocalData() { subscribeView->setMenuItems(MenuItem::findAllMainMenu()); }

void WNSubscribeViewController::requestAllMenu() {
    menuAPI()->stop();
    menuAPI()->start();
}

void WNSubscribeViewController::requestCallbackSuccess(WNRequest& request) {
    if (&request != menuAPI_.get()) return;
    auto items = menuAPI_->menuItems();
    if (!items.empty()) subscribeView->setMenuItems(std::move(items));
}

void WNSubscribeViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    wn_addNotification();
    showAnimation();
}

void WNSubscribeViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    wn_removeNotification();
}

void WNSubscribeViewController::showAnimation() {
    subscribeView->setHidden(false);
    view()->layoutIfNeeded();
    subscribeView->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
    ui::View::animate(0.5, [this] { backgroundView->setAlpha(1); });
    ui::View::animateWithSpring(0.9, 0, 0.6, 4.0, 0, [this] {
        subscribeView->setAlpha(1);
        subscribeView->setTransform(ui::AffineTransform::identity());
    });
}

void WNSubscribeViewController::hideAnimation() {
    if (closing_) return;
    closing_ = true;
    saveToPersistentStore();
    auto weakSelf = std::weak_ptr(std::static_pointer_cast<WNSubscribeViewController>(shared_from_this()));
    ui::View::animate(0.5, [this] { backgroundView->setAlpha(0); });
    ui::View::animateWithSpring(
        0.5, 0, 1.0, 4.0, 0,
        [this] {
            subscribeView->setTransform(ui::AffineTransform::makeScale(0.1, 0.1));
            subscribeView->setAlpha(0);
        },
        [weakSelf](bool) {
            if (auto self = weakSelf.lock()) self->tellAndDismiss();
        });
}

void WNSubscribeViewController::closePanel() {
    if (closing_) return;
    closing_ = true;
    saveToPersistentStore();
    tellAndDismiss();
}

void WNSubscribeViewController::tellAndDismiss() {
    if (auto listener = delegate.lock()) listener->subscribePageWillDismiss(*this, menuItem_);
    dismissViewController(false);
}

void WNSubscribeViewController::saveToPersistentStore() {
    if (coredata::Stack::shared().isSetUp()) coredata::Stack::shared().defaultContext().saveToPersistentStore();
}

void WNSubscribeViewController::appDidReceiveNotification(const foundation::Notification&) {
    closing_ = true;
    dismissViewController(false);
}
