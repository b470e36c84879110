#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/ui/Touch.h"

namespace ui {

Control::Control() = default;

Control::Control(const Rect& frame) : View(frame) {}

void Control::addTarget(const void* target, Action action, unsigned events) {
    if (!action || events == 0) return;
    registrations_.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events) {
    for (auto& r : registrations_) {
        if (r.target == target || target == nullptr) r.events &= ~events;
    }
    std::erase_if(registrations_, [](auto& r) { return r.events == 0; });
}

unsigned Control::allControlEvents() const {
    unsigned all = 0;
    for (auto& r : registrations_) all |= r.events;
    return all;
}

size_t Control::actionCount(unsigned events) const {
    return static_cast<size_t>(
        std::count_if(registrations_.begin(), registrations_.end(), [events](auto& r) { return r.events & events; }));
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Actions may change the registrations (or drop the control): run a copy.
    std::shared_ptr<View> keep = weak_from_this().lock();
    auto registrations = registrations_;
    for (auto& r : registrations) {
        if (r.events & events) r.action(*this);
    }
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (!enabled) highlighted_ = false;
    setNeedsDisplay();
}

void Control::setSelected(bool selected) {
    selected_ = selected;
    setNeedsLayout();
}

void Control::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsLayout();
}

unsigned Control::state() const {
    unsigned s = ControlState::Normal;
    if (highlighted_) s |= ControlState::Highlighted;
    if (!enabled_) s |= ControlState::Disabled;
    if (selected_) s |= ControlState::Selected;
    return s;
}

void Control::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    horizontalAlignment_ = a;
    setNeedsLayout();
}

void Control::setContentVerticalAlignment(ContentVerticalAlignment a) {
    verticalAlignment_ = a;
    setNeedsLayout();
}

bool Control::isInsideTrackingArea(Point p) const {
    return bounds().insetBy(-kTrackingMargin, -kTrackingMargin).contains(p);
}

bool Control::beginTracking(const Touch&) { return true; }

bool Control::continueTracking(const Touch&) { return true; }

void Control::touchesBegan(const TouchList& touches, const Event&) {
    if (!enabled_ || touchDown_ || touches.empty()) return;
    const Touch& touch = *touches.front();
    touchDown_ = true;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    if (!beginTracking(touch)) tracking_ = false;
    unsigned events = ControlEvent::TouchDown;
    if (touch.tapCount() > 1) events |= ControlEvent::TouchDownRepeat;
    sendActionsForControlEvents(events);
}

void Control::touchesMoved(const TouchList& touches, const Event&) {
    if (!enabled_ || !touchDown_ || touches.empty()) return;
    const Touch& touch = *touches.front();
    bool inside = isInsideTrackingArea(touch.locationInView(this));
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_ && !continueTracking(touch)) tracking_ = false;
    unsigned events = inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside;
    if (inside != wasInside) events |= inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(const TouchList& touches, const Event&) {
    if (!touchDown_ || touches.empty()) return;
    if (!enabled_) {  // disabled while the finger was down: no action
        stopTracking();
        return;
    }
    const Touch& touch = *touches.front();
    bool inside = isInsideTrackingArea(touch.locationInView(this));
    if (tracking_) endTracking(touch);
    stopTracking();
    sendActionsForControlEvents(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

void Control::touchesCancelled(const TouchList&, const Event&) {
    if (!touchDown_) return;
    if (tracking_) cancelTracking();
    stopTracking();
    sendActionsForControlEvents(ControlEvent::TouchCancel);
}

void Control::stopTracking() {
    touchDown_ = false;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
}

void Control::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (!enabled_) words.push_back("disabled");
    if (selected_) words.push_back("selected");
    if (highlighted_) words.push_back("highlighted");
}

}  // namespace ui
