#pragma once
#include "platform/ui/Button.h"

// The bordered button of the page's bars: the border turns to the accent
// colour while the button is held.
class QMMediaPlayerButton : public ui::Button {
public:
    using ui::Button::Button;
    void setHighlighted(bool highlighted) override;
    std::string className() const override { return "QMMediaPlayerButton"; }
};
