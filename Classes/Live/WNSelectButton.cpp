#include "Classes/Live/WNSelectButton.h"

#include "platform/ui/Screen.h"

WNSelectButton::WNSelectButton(const ui::Rect& frame) : ui::Button(frame) {}

void WNSelectButton::setHighlighted(bool highlighted) {
    if (!enableHighlight_) return;
    ui::Button::setHighlighted(highlighted);
    layer().setBorderWidth(highlighted ? 0 : ui::wScale(0.5));
}
