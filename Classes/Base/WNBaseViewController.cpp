#include "Classes/Base/WNBaseViewController.h"

#include "Classes/AppState/WNAppState.h"
#include "Classes/Helpers/TipTool.h"
#include "Classes/Helpers/WNLoadingManager.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

WNBaseViewController::WNBaseViewController() = default;

WNBaseViewController::~WNBaseViewController() = default;

void WNBaseViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    view()->setBackgroundColor(ui::Color::whiteColor());
    loadTipBaseView();
    loadTipCommonView();
}

void WNBaseViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    isAppear = true;
}

void WNBaseViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    isAppear = false;
}

void WNBaseViewController::loadTipBaseView() {
    auto* navigation = navigationController();
    tipBase = std::make_shared<TipTool>(navigation ? navigation->view() : view());
}

void WNBaseViewController::loadTipCommonView() { tipCommon = std::make_shared<TipTool>(view()); }

const std::shared_ptr<WNLoadingManager>& WNBaseViewController::loadingManager() {
    if (!loadingManager_) {
        std::shared_ptr<ui::View> host;
        if (auto* navigation = navigationController())
            host = navigation->view();
        else if (auto appState = WNAppState::shared())
            host = appState->window();
        loadingManager_ = std::make_shared<WNLoadingManager>(host);
    }
    return loadingManager_;
}

void WNBaseViewController::addLoadingWaitingBaseView() {
    if (tipBase) tipBase->hide();
    cancelTheWaitingBaseView();
    loadingManager()->showIndeterminateWithMessage("");
}

void WNBaseViewController::cancelTheWaitingBaseView() { loadingManager()->hide(); }
