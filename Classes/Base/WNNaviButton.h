#pragma once
#include <memory>

#include "platform/ui/Button.h"

// The navigation bar's button: it can refuse the highlighted state (toggles
// that only show normal and selected), and lays a title out beside its image.
class WNNaviButton : public ui::Button {
public:
    using ui::Button::Button;
    static std::shared_ptr<WNNaviButton> buttonWithType(ui::ButtonType type, bool disableHighlight);

    // While true the button never enters the highlighted state.
    bool disable = false;

    void setHighlighted(bool highlighted) override;
    void drawRect(const ui::Rect& rect) override;
    void layoutSubviews() override;
    std::string className() const override { return "WNNaviButton"; }

    static constexpr const char* kTitleColor = "#f7f7f7";
    static constexpr double kTitleFontSize = 15;
};
