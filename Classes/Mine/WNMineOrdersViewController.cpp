#include "Classes/Mine/WNMineOrdersViewController.h"

#include "Classes/Mine/Collection/WNGatherCollectionViewController.h"
#include "Classes/Mine/Collection/WNOrderCollectionViewController.h"
#include "Classes/Mine/Setting/WNSettngsViewController.h"
#include "platform/ui/Screen.h"

namespace {
ui::Rect pageFrame() {
    ui::Size screen = ui::Screen::main().bounds().size;
    return {0, 0, screen.width * 724 / 1024, screen.height - 20};
}
}  // namespace

void WNMineOrdersViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    backView = std::make_shared<ui::View>(pageFrame());
    backView->setBackgroundColor(ui::Color::whiteColor());
    view()->addSubview(backView);
    loadTableWithType(0);
}

void WNMineOrdersViewController::loadTableWithType(int type) {
    removeAllBackView();
    if (type == 0) {
        orderController = std::make_shared<WNOrderCollectionViewController>();
        show(orderController);
    } else if (type == 1) {
        gatherController = std::make_shared<WNGatherCollectionViewController>();
        show(gatherController);
    } else {
        settingController = std::make_shared<WNSettngsViewController>();
        show(settingController);
    }
}

void WNMineOrdersViewController::show(const std::shared_ptr<ui::ViewController>& page) {
    page->view()->setFrame(pageFrame());
    addChildViewController(page);
    backView->addSubview(page->view());
    page->didMoveToParentViewController(this);
}

void WNMineOrdersViewController::removeAllBackView() {
    std::shared_ptr<ui::ViewController> pages[] = {orderController, gatherController, settingController};
    for (auto& page : pages) {
        if (!page) continue;
        page->removeFromParentViewController();
        page->view()->removeFromSuperview();
    }
    orderController.reset();
    gatherController.reset();
    settingController.reset();
}

std::shared_ptr<ui::ViewController> WNMineOrdersViewController::shownPage() const {
    if (orderController) return orderController;
    if (gatherController) return gatherController;
    return settingController;
}
