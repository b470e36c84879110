#include "Classes/Helpers/TipHudManager.h"

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

TipHudManager::TipHudManager(const std::shared_ptr<ui::View>& view) : baseView_(view) {}

TipHudManager::~TipHudManager() {
    if (hud_) hud_->setHiddenHandler(nullptr);
}

void TipHudManager::createHUD() {
    if (!hud_) install(newTextHUD());
}

std::shared_ptr<ui::ProgressHud> TipHudManager::newTextHUD() const {
    auto hud = std::make_shared<ui::ProgressHud>(baseView_.lock());
    hud->setMode(Mode::Text);
    return hud;
}

void TipHudManager::install(std::shared_ptr<ui::ProgressHud> hud) {
    hud_ = std::move(hud);
    hud_->setHiddenHandler([this](ui::ProgressHud& hidden) { hudWasHidden(hidden); });
    if (auto base = baseView_.lock()) base->addSubview(hud_);
}

void TipHudManager::hudWasHidden(ui::ProgressHud& hud) {
    hud.setHiddenHandler(nullptr);
    auto keepAlive = hud.shared_from_this();
    hud.removeFromSuperview();
    if (hud_.get() == &hud) hud_.reset();
    if (auto completion = completion_) completion();
}

void TipHudManager::showMessage(const std::string& message, Mode mode, double duration, Completion completion) {
    if (hud_) hud_->hide(false);
    // hide() may leave a HUD that was never shown; drop it the same way.
    if (hud_) {
        auto old = hud_;
        old->setHiddenHandler(nullptr);
        old->removeFromSuperview();
        hud_.reset();
    }
    createHUD();
    if (!hud_) return;
    if (mode == Mode::CustomView) hud_->setCustomView(std::move(pendingCustomView_));
    pendingCustomView_.reset();
    hud_->setMode(mode);
    hud_->setLabelText(message);
    hud_->show(true);
    if (completion) {
        hideWithAfterDuration(duration, std::move(completion));
        return;
    }
    completion_ = nullptr;
    if (duration >= 0) hud_->hide(true, duration);
}

void TipHudManager::showCustom(const std::string& message, std::shared_ptr<ui::View> view, double duration,
                               Completion completion) {
    pendingCustomView_ = std::move(view);
    showMessage(message, Mode::CustomView, duration, std::move(completion));
}

void TipHudManager::showSuccessWithMessage(const std::string& message, double duration, Completion completion) {
    showCustom(message, std::make_shared<ui::ImageView>(ui::Image::named("37x-Checkmark")), duration,
               std::move(completion));
}

void TipHudManager::showErrorWithMessage(const std::string& message, double duration, Completion completion) {
    showCustom(message, std::make_shared<ui::ImageView>(ui::Image::named("37x-Error.png")), duration,
               std::move(completion));
}

void TipHudManager::showMessage(const std::string& message, std::shared_ptr<ui::View> customView, double duration,
                                Completion completion) {
    showCustom(message, std::move(customView), duration, std::move(completion));
}

void TipHudManager::hideWithAfterDuration(double duration, Completion completion) {
    completion_ = std::move(completion);
    if (hud_) {
        hud_->hide(true, duration < 0 ? 0 : duration);
        return;
    }
    auto run = std::move(completion_);
    completion_ = nullptr;
    if (run) run();
}

void TipHudManager::showProgress(float progress) {
    if (hud_) hud_->setProgress(progress);
}

void TipHudManager::hide() {
    if (hud_) hud_->hide(true);
}
