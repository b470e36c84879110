#include "platform/ui/Switch.h"

#include "platform/ui/Touch.h"

namespace ui {

Switch::Switch() { setSize(kSize); }

// The platform's switch keeps its own size whatever frame it is given.
Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, kSize}) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::endTracking(const Touch& touch) {
    if (!isInsideTrackingArea(touch.locationInView(this))) return;
    on_ = !on_;
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Switch::describe(std::vector<std::string>& words) const {
    Control::describe(words);
    words.push_back(on_ ? "on" : "off");
}

}  // namespace ui
