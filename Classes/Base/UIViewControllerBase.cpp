#include "Classes/Base/UIViewControllerBase.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace {
// Address used as the key of the stored view.
const char kContentViewKey = 0;
}  // namespace

std::shared_ptr<ui::View> UIViewControllerBase::contentView(ui::ViewController& controller) {
    if (const std::any* stored = controller.associatedValue(&kContentViewKey))
        return std::any_cast<std::shared_ptr<ui::View>>(*stored);
    ui::Size size = controller.view()->bounds().size;
    const double left = ui::wScale(90);
    auto view = std::make_shared<ui::View>(ui::Rect{left, 20, size.width - left, size.height - 20});
    setContentView(controller, view);
    return view;
}

void UIViewControllerBase::setContentView(ui::ViewController& controller, std::shared_ptr<ui::View> view) {
    if (view) controller.setAssociatedValue(&kContentViewKey, std::move(view));
}
