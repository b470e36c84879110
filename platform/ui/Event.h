#pragma once
#include <memory>
#include <vector>

namespace ui {

class Touch;
class View;

using TouchList = std::vector<std::shared_ptr<Touch>>;

// One touch event: every finger on the screen at this moment, the changed
// ones among them handed separately to the responders.
class Event {
public:
    Event(TouchList allTouches, double timestamp) : allTouches_(std::move(allTouches)), timestamp_(timestamp) {}

    const TouchList& allTouches() const { return allTouches_; }
    // The touches that started on this view.
    TouchList touchesForView(const View* view) const;
    // Seconds on the process clock.
    double timestamp() const { return timestamp_; }

private:
    TouchList allTouches_;
    double timestamp_;
};

}  // namespace ui
