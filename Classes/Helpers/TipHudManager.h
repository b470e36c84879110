#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/ProgressHud.h"

// One HUD at a time on one host view: text, spinner, success, error or
// custom-view tips, hidden after a time (fractions of a second kept) or by
// the next show, with an optional completion run once the HUD is gone.
class TipHudManager {
public:
    using Mode = ui::ProgressHud::Mode;
    using Completion = std::function<void()>;
    static constexpr double kForever = -1.0;

    explicit TipHudManager(const std::shared_ptr<ui::View>& view);
    virtual ~TipHudManager();
    TipHudManager(const TipHudManager&) = delete;
    TipHudManager& operator=(const TipHudManager&) = delete;

    const std::shared_ptr<ui::ProgressHud>& HUD() const { return hud_; }
    std::shared_ptr<ui::View> baseView() const { return baseView_.lock(); }
    const Completion& completionBlock() const { return completion_; }

    // The core show: replaces any HUD at once; a negative duration stays up.
    void showMessage(const std::string& message, Mode mode, double duration, Completion completion);
    void showMessage(const std::string& message) { showMessage(message, Mode::Text, kForever, nullptr); }
    void showMessage(const std::string& message, double duration) {
        showMessage(message, Mode::Text, duration, nullptr);
    }
    void showMessage(const std::string& message, double duration, Completion completion) {
        showMessage(message, Mode::Text, duration, std::move(completion));
    }
    void showMessage(const std::string& message, Mode mode) { showMessage(message, mode, kForever, nullptr); }
    void showMessage(const std::string& message, Mode mode, double duration) {
        showMessage(message, mode, duration, nullptr);
    }
    void showIndeterminateWithMessage(const std::string& message, double duration = kForever,
                                      Completion completion = nullptr) {
        showMessage(message, Mode::Indeterminate, duration, std::move(completion));
    }
    void showSuccessWithMessage(const std::string& message, double duration = 1.0, Completion completion = nullptr);
    void showErrorWithMessage(const std::string& message, double duration = 1.0, Completion completion = nullptr);
    void showMessage(const std::string& message, std::shared_ptr<ui::View> customView, double duration = kForever,
                     Completion completion = nullptr);

    void hideWithAfterDuration(double duration, Completion completion);
    void showProgress(float progress);
    void hide();

protected:
    // Makes the HUD when there is none. Subclasses give it their look.
    virtual void createHUD();
    // A text-mode HUD the size of the base view, not yet shown or added.
    std::shared_ptr<ui::ProgressHud> newTextHUD() const;
    // Makes the HUD this manager's own and adds it to the base view.
    void install(std::shared_ptr<ui::ProgressHud> hud);
    std::weak_ptr<ui::View> baseView_;
    std::shared_ptr<ui::ProgressHud> hud_;

private:
    void hudWasHidden(ui::ProgressHud& hud);
    void showCustom(const std::string& message, std::shared_ptr<ui::View> view, double duration, Completion completion);

    Completion completion_;
    std::shared_ptr<ui::View> pendingCustomView_;
};
