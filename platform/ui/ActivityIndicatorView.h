#pragma once
#include <optional>

#include "platform/ui/View.h"

namespace ui {

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// A spinner; while stopped it hides itself if hidesWhenStopped.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    explicit ActivityIndicatorView(const Rect& frame);

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle style);
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> color) { color_ = color; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool on);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size size) const override { return naturalSize(); }
    Size intrinsicContentSize() const override { return naturalSize(); }
    void describe(std::vector<std::string>& words) const override;

private:
    Size naturalSize() const;

    ActivityIndicatorStyle style_;
    std::optional<Color> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace ui
