#pragma once
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

// Bit set of control events.
namespace ControlEvent {
constexpr unsigned TouchDown = 1 << 0;
constexpr unsigned TouchDownRepeat = 1 << 1;
constexpr unsigned TouchDragInside = 1 << 2;
constexpr unsigned TouchDragOutside = 1 << 3;
constexpr unsigned TouchDragEnter = 1 << 4;
constexpr unsigned TouchDragExit = 1 << 5;
constexpr unsigned TouchUpInside = 1 << 6;
constexpr unsigned TouchUpOutside = 1 << 7;
constexpr unsigned TouchCancel = 1 << 8;
constexpr unsigned ValueChanged = 1 << 12;
constexpr unsigned EditingDidBegin = 1 << 16;
constexpr unsigned EditingChanged = 1 << 17;
constexpr unsigned EditingDidEnd = 1 << 18;
constexpr unsigned EditingDidEndOnExit = 1 << 19;
constexpr unsigned AllTouchEvents = 0x0FFF;
constexpr unsigned AllEditingEvents = 0xF0000;
constexpr unsigned AllEvents = 0xFFFFFFFF;
}  // namespace ControlEvent

// Bit set of control states; Normal is the empty set.
namespace ControlState {
constexpr unsigned Normal = 0;
constexpr unsigned Highlighted = 1 << 0;
constexpr unsigned Disabled = 1 << 1;
constexpr unsigned Selected = 1 << 2;
}  // namespace ControlState

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A view that turns touches into events and sends them to its targets
// (target-action). A touch that goes down on the control is tracked until
// it lifts: inside means within the bounds grown by kTrackingMargin.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;
    static constexpr double kTrackingMargin = 70;

    Control();
    explicit Control(const Rect& frame);

    // The target only identifies the action for removeTarget; it may be null.
    void addTarget(const void* target, Action action, unsigned events);
    // Removes the target's actions for these events (all of a null target's
    // actions when target is null).
    void removeTarget(const void* target, unsigned events = ControlEvent::AllEvents);
    unsigned allControlEvents() const;
    size_t actionCount(unsigned events) const;
    // Runs the actions registered for any of these events, in order added.
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    ContentHorizontalAlignment contentHorizontalAlignment() const { return horizontalAlignment_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return verticalAlignment_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);

    void touchesBegan(const TouchList& touches, const Event& event) override;
    void touchesMoved(const TouchList& touches, const Event& event) override;
    void touchesEnded(const TouchList& touches, const Event& event) override;
    void touchesCancelled(const TouchList& touches, const Event& event) override;
    void describe(std::vector<std::string>& words) const override;

protected:
    // Tracking hooks: return false from begin/continue to stop tracking.
    virtual bool beginTracking(const Touch& touch);
    virtual bool continueTracking(const Touch& touch);
    virtual void endTracking(const Touch& touch) {}
    virtual void cancelTracking() {}
    bool isInsideTrackingArea(Point point) const;

private:
    struct Registration {
        const void* target;
        Action action;
        unsigned events;
    };

    void stopTracking();

    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    // A touch went down on the control and has not lifted.
    bool touchDown_ = false;
    // beginTracking/continueTracking still want the touch.
    bool tracking_ = false;
    bool touchInside_ = false;
    ContentHorizontalAlignment horizontalAlignment_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment verticalAlignment_ = ContentVerticalAlignment::Center;
};

}  // namespace ui
