#include "Classes/Live/WNLiveViewController.h"

#include "Classes/Live/WNLiveHallController.h"
#include "Classes/Live/WNMatchDetailViewController.h"
#include "NetworkService/API/WNMenuItemAPI.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace {

// The fixed "全部直播" entry, made with the other fixed entries when the store has none yet.
std::shared_ptr<MenuItem> allMatchesEntry() {
    if (!coredata::Stack::shared().isSetUp()) return nullptr;
    std::vector<std::shared_ptr<MenuItem>> favourites = MenuItem::findFavoriteMenu();
    WNMenuItemAPI::insertFixedMenuItem(favourites);
    for (auto& item : favourites)
        if (item->resourceType() == MenuItem::kTypeAll) return item;
    return nullptr;
}

}  // namespace

WNLiveViewController::WNLiveViewController() { setTitle("直播"); }

WNLiveViewController::~WNLiveViewController() { foundation::RunLoop::main().cancelAll(this); }

void WNLiveViewController::viewDidLoad() {
    view()->setBackgroundColor(ui::Color::rgb(240, 240, 245));
    hallController_ = std::make_shared<WNLiveHallController>();
    hallController_->delegate = std::shared_ptr<WNLiveHallControllerDelegate>(shared_from_this(), this);
    hallController_->setMenuItem(allMatchesEntry());
    addChildViewController(hallController_);
    view()->addSubview(hallController_->view());
    hallController_->didMoveToParentViewController(this);
    detailController_ = std::make_shared<WNMatchDetailViewController>();
    addChildViewController(detailController_);
    view()->addSubview(detailController_->view());
    detailController_->didMoveToParentViewController(this);
}

void WNLiveViewController::viewWillLayoutSubviews() {
    if (!hallController_) return;
    double width = ui::Screen::main().size().width * 359 / 1024;
    auto size = view()->bounds().size;
    hallController_->view()->setFrame({0, 0, width, size.height});
    if (detailController_) detailController_->view()->setFrame({width, 0, size.width - width, size.height});
}

void WNLiveViewController::hallViewController(WNLiveHallController&, const std::shared_ptr<Match>& match, bool) {
    currentMatch_ = match;
    auto& loop = foundation::RunLoop::main();
    loop.cancelAll(this);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    loop.performAfter({this, "showMatch:", std::nullopt}, kMatchChoiceDelay, [weak, match] {
        if (auto self = std::dynamic_pointer_cast<WNLiveViewController>(weak.lock())) self->showMatch(match);
    });
}

void WNLiveViewController::showMatch(const std::shared_ptr<Match>& match) {
    if (!detailController_) return;
    // Each new match gets its own play request.
    detailController_->currentPlayerId.reset();
    detailController_->setMatch(match);
}
