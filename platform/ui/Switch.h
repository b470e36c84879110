#pragma once
#include <optional>

#include "platform/ui/Control.h"

namespace ui {

// An on/off switch of fixed size; a tap flips it and sends ValueChanged.
class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};

    Switch();
    explicit Switch(const Rect& frame);

    bool isOn() const { return on_; }
    // Sends no event.
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<Color> color) { onTint_ = color; }
    std::optional<Color> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<Color> color) { thumbTint_ = color; }

    Size sizeThatFits(Size size) const override { return kSize; }
    Size intrinsicContentSize() const override { return kSize; }
    void describe(std::vector<std::string>& words) const override;

protected:
    void endTracking(const Touch& touch) override;

private:
    bool on_ = false;
    std::optional<Color> onTint_;
    std::optional<Color> thumbTint_;
};

}  // namespace ui
