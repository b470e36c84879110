#include "Classes/Mine/WNSubscribeViewController.h"

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/UserDefaults.h"

WNSubscribeViewController::~WNSubscribeViewController() { wn_removeNotification(); }

void WNSubscribeViewController::viewDidLoad() {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setBool(true, kDisplaySubscribePageKey);
    defaults.synchronize();
}

void WNSubscribeViewController::viewDidAppear(bool) { wn_addNotification(); }

void WNSubscribeViewController::viewDidDisappear(bool) { wn_removeNotification(); }

void WNSubscribeViewController::closePanel() {
    if (coredata::Stack::shared().isSetUp()) coredata::Stack::shared().defaultContext().saveToPersistentStore();
    if (auto listener = delegate.lock()) listener->subscribePageWillDismiss(*this, menuItem_);
    dismissViewController(false);
}

void WNSubscribeViewController::appDidReceiveNotification(const foundation::Notification&) {
    dismissViewController(false);
}
