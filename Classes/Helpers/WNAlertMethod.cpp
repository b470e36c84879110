#include "Classes/Helpers/WNAlertMethod.h"

#include "Classes/Helpers/WNGlobleVariate.h"
#include "platform/foundation/Date.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Window.h"

WNAlertMethod& WNAlertMethod::sharedAlertManager() {
    static WNAlertMethod manager;
    return manager;
}

std::shared_ptr<ui::ProgressHud> WNAlertMethod::postProgressHudWithMessage(const std::string& message) {
    WNGlobleVariate::sharedInstance().setTipsShowTimeInterval(foundation::Date::now().secondsSince1970);
    ui::Window* window = ui::Window::keyWindow();
    if (!window) return nullptr;
    auto host = window->shared_from_this();
    auto hud = std::make_shared<ui::ProgressHud>(host);
    hud->setUserInteractionEnabled(false);
    hud->setMode(ui::ProgressHud::Mode::Text);
    hud->setAnimationType(ui::ProgressHud::AnimationType::Zoom);
    hud->setLabelText(message);
    hud->setRemoveFromSuperViewOnHide(true);
    host->addSubview(hud);
    hud->show(true);
    hud->hide(true, kMessageDuration);
    return hud;
}

std::shared_ptr<ui::ProgressHud> WNAlertMethod::postNetworkNotReachableMessage() {
    return postProgressHudWithMessage(kNetworkNotReachableMessage);
}
