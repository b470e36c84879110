#include "platform/ui/Event.h"

#include "platform/ui/Touch.h"

namespace ui {

TouchList Event::touchesForView(const View* view) const {
    TouchList found;
    for (auto& touch : allTouches_) {
        if (touch->view() == view) found.push_back(touch);
    }
    return found;
}

}  // namespace ui
