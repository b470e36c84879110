#include "Classes/Helpers/TipTool.h"

namespace {

std::shared_ptr<ui::View> superviewOf(const std::shared_ptr<ui::View>& view) {
    if (!view || !view->superview()) return nullptr;
    return view->superview()->shared_from_this();
}

}  // namespace

void TipTool::createHUD() {
    if (hud_) return;
    auto hud = newTextHUD();
    hud->setMargin(10);
    hud->setYOffset(0);
    hud->setRemoveFromSuperViewOnHide(true);
    install(hud);
}

void TipTool::showTipText(const std::string& text, const std::shared_ptr<ui::View>& view) {
    if (auto superview = superviewOf(view)) showTipText(text, superview, 1.0);
}

void TipTool::showBottomTipText(const std::string& text, const std::shared_ptr<ui::View>& view) {
    if (auto superview = superviewOf(view)) showBottomTipText(text, superview, 1.0);
}

std::shared_ptr<ui::ProgressHud> TipTool::showTipText(const std::string& text, const std::shared_ptr<ui::View>& view,
                                                      double showTime) {
    return showText(text, view, showTime, 0);
}

std::shared_ptr<ui::ProgressHud> TipTool::showBottomTipText(const std::string& text,
                                                            const std::shared_ptr<ui::View>& view, double showTime) {
    return showText(text, view, showTime, 150);
}

std::shared_ptr<ui::ProgressHud> TipTool::showText(const std::string& text, const std::shared_ptr<ui::View>& view,
                                                   double showTime, double yOffset) {
    if (!view) return nullptr;
    auto hud = std::make_shared<ui::ProgressHud>(view);
    hud->setMode(ui::ProgressHud::Mode::Text);
    hud->setMargin(10);
    hud->setYOffset(yOffset);
    hud->setRemoveFromSuperViewOnHide(true);
    hud->setLabelText(text);
    view->addSubview(hud);
    hud->show(true);
    hud->hide(true, showTime);
    return hud;
}
