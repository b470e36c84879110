#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

class Label;

// A heads-up display laid over a host view: a panel with a spinner, a
// progress value or a custom view, and a label. Showing and hiding fade
// over kAnimationDuration on the main loop; the hidden callback runs once
// the HUD is gone.
class ProgressHud : public View {
public:
    enum class Mode { Indeterminate, Determinate, CustomView, Text };
    enum class AnimationType { Fade, Zoom };
    static constexpr double kAnimationDuration = 0.3;
    // The panel behind the text: black at this alpha, these rounded corners.
    static constexpr double kBezelAlpha = 0.8;
    static constexpr double kBezelCornerRadius = 10;

    // Covers the host view's bounds; not yet added to it.
    explicit ProgressHud(const std::shared_ptr<View>& host);
    ~ProgressHud() override;

    // A HUD added to the view and shown.
    static std::shared_ptr<ProgressHud> showHUDAddedTo(const std::shared_ptr<View>& view, bool animated);

    Mode mode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }
    AnimationType animationType() const { return animationType_; }
    void setAnimationType(AnimationType type) { animationType_ = type; }
    const std::string& labelText() const;
    void setLabelText(const std::string& text);
    const std::shared_ptr<View>& customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    double margin() const { return margin_; }
    void setMargin(double margin) { margin_ = margin; }
    // Vertical offset of the panel from the centre, points.
    double yOffset() const { return yOffset_; }
    void setYOffset(double offset) { yOffset_ = offset; }
    bool dimBackground() const { return dimBackground_; }
    void setDimBackground(bool dim) { dimBackground_ = dim; }
    float progress() const { return progress_; }
    void setProgress(float progress) { progress_ = progress; }
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool remove) { removeOnHide_ = remove; }
    void setHiddenHandler(std::function<void(ProgressHud&)> handler) { hiddenHandler_ = std::move(handler); }

    void show(bool animated);
    void hide(bool animated);
    // Hides after delay seconds (fractions kept) on the main loop.
    void hide(bool animated, double delay);
    bool isShowing() const { return showing_; }

    void describe(std::vector<std::string>& words) const override;
    bool dumpsSubview(const View& subview) const override;

private:
    void done();
    void cancelDelayedHide();

    Mode mode_ = Mode::Indeterminate;
    AnimationType animationType_ = AnimationType::Fade;
    std::shared_ptr<Label> label_;
    std::shared_ptr<View> bezel_;
    std::shared_ptr<View> customView_;
    double margin_ = 20;
    double yOffset_ = 0;
    bool dimBackground_ = false;
    float progress_ = 0;
    bool removeOnHide_ = false;
    bool showing_ = false;
    foundation::RunLoop::TimerId hideTimer_ = 0;
    std::function<void(ProgressHud&)> hiddenHandler_;
};

}  // namespace ui
