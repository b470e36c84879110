#include "Classes/Helpers/PXMagicView/PXMagicViewController.h"

#include "Classes/Helpers/PXMagicView/PXMagicView.h"
#include "platform/ui/Window.h"

PXMagicViewController::PXMagicViewController() { setEdgesForExtendedLayout(ui::RectEdge::None); }

// The container may outlive this controller (someone else holds its view):
// it must not call back into it.
PXMagicViewController::~PXMagicViewController() {
    if (!magicView_) return;
    if (magicView_->magicViewController() == this) magicView_->setMagicViewController(nullptr);
    if (magicView_->delegate() == this) magicView_->setDelegate(nullptr);
    if (magicView_->dataSource() == this) magicView_->setDataSource(nullptr);
}

std::shared_ptr<PXMagicView> PXMagicViewController::magicView() const {
    if (magicView_) return magicView_;
    // Stored before it is linked, so that the container finds this
    // controller's magicView already set.
    magicView_ = ui::make<PXMagicView>(ui::Window::screenBounds());
    magicView_->setAutoresizesSubviews(true);
    auto* self = const_cast<PXMagicViewController*>(this);
    magicView_->setMagicViewController(self);
    magicView_->setDelegate(self);
    magicView_->setDataSource(self);
    return magicView_;
}

std::vector<std::shared_ptr<ui::ViewController>> PXMagicViewController::viewControllers() const {
    return magicView()->viewControllers();
}

void PXMagicViewController::loadView() {
    ui::ViewController::loadView();
    setView(magicView());
}

std::shared_ptr<ui::ViewController> PXMagicViewController::viewControllerWithIndex(size_t index) const {
    return magicView()->viewControllerWithIndex(index);
}

void PXMagicViewController::switchToPage(size_t page, bool animated) { magicView()->switchToPage(page, animated); }
