#include "platform/ui/Touch.h"

#include "platform/ui/View.h"

namespace ui {

Touch::Touch(std::weak_ptr<View> view, Point locationInRoot, double timestamp, int tapCount)
    : view_(std::move(view)),
      location_(locationInRoot),
      previous_(locationInRoot),
      timestamp_(timestamp),
      tapCount_(tapCount) {
    if (auto v = view_.lock()) root_ = v->rootView()->weak_from_this();
}

Point Touch::locationInView(const View* view) const {
    auto root = root_.lock();
    if (!view || !root) return location_;
    return view->convertPointFrom(location_, root.get());
}

Point Touch::previousLocationInView(const View* view) const {
    auto root = root_.lock();
    if (!view || !root) return previous_;
    return view->convertPointFrom(previous_, root.get());
}

void Touch::update(TouchPhase phase, Point locationInRoot, double timestamp) {
    previous_ = location_;
    location_ = locationInRoot;
    timestamp_ = timestamp;
    phase_ = phase;
}

}  // namespace ui
