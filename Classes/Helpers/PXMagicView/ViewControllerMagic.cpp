#include "Classes/Helpers/PXMagicView/ViewControllerMagic.h"

#include <any>
#include <mutex>

#include "Classes/Helpers/PXMagicView/PXExtensionProtocal.h"
#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "platform/ui/ViewController.h"

namespace {

// The address that keys the reuse identifier among a controller's associated values.
const char kReuseIdentifierKey = 0;

void forwardToCurrentPage(PXExtensionProtocal& host, ui::AppearanceMethod method, bool animated) {
    auto page = host.currentViewController();
    switch (method) {
        case ui::AppearanceMethod::WillAppear:
            if (page) page->beginAppearanceTransition(true, animated);
            host.setMagicWillAppear(page != nullptr);
            break;
        case ui::AppearanceMethod::DidAppear:
            host.setMagicHasAppeared(true);
            if (host.magicWillAppear() && page) page->endAppearanceTransition();
            break;
        case ui::AppearanceMethod::WillDisappear:
            if (page) page->beginAppearanceTransition(false, animated);
            break;
        case ui::AppearanceMethod::DidDisappear:
            if (page) page->endAppearanceTransition();
            host.setMagicHasAppeared(false);
            break;
    }
}

void forwardAppearance(ui::ViewController& controller, ui::AppearanceMethod method, bool animated) {
    auto* host = dynamic_cast<PXExtensionProtocal*>(&controller);
    if (!host || controller.shouldAutomaticallyForwardAppearanceMethods()) return;
    auto keep = controller.weak_from_this().lock();
    forwardToCurrentPage(*host, method, animated);
}

}  // namespace

std::string ViewControllerMagic::reuseIdentifier(const ui::ViewController& controller) {
    const std::any* value = controller.associatedValue(&kReuseIdentifierKey);
    const auto* identifier = value ? std::any_cast<std::string>(value) : nullptr;
    return identifier ? *identifier : std::string();
}

void ViewControllerMagic::setReuseIdentifier(ui::ViewController& controller, const std::string& identifier) {
    controller.setAssociatedValue(&kReuseIdentifierKey, identifier.empty() ? std::any{} : std::any{identifier});
}

ui::ViewController* ViewControllerMagic::magicController(const ui::ViewController& controller) {
    for (ui::ViewController* c = controller.parentViewController(); c; c = c->parentViewController()) {
        if (dynamic_cast<PXExtensionProtocal*>(c)) return c;
    }
    return nullptr;
}

void ViewControllerMagic::installAppearanceForwarding() {
    static std::once_flag once;
    std::call_once(once, [] { ui::ViewController::setAppearanceHook(forwardAppearance); });
}

void ViewControllerMagic::forwardPanToHost(const ui::ViewController& page, ui::PanGestureRecognizer& recognizer) {
    auto* host = dynamic_cast<PXExtensionProtocal*>(magicController(page));
    if (!host) return;
    if (auto magicView = host->magicView()) magicView->handlePanGesture(recognizer);
}
