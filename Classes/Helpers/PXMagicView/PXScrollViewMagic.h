#pragma once
#include "platform/ui/ScrollView.h"

// Whether a frame in the scroll view's content meets the part now shown:
// the rectangle from the horizontal content offset, one view size wide and high.
inline bool isNeedDisplayWithFrame(const ui::ScrollView& scrollView, const ui::Rect& frame) {
    ui::Rect shown{scrollView.contentOffset().x, 0, scrollView.frame().size.width, scrollView.frame().size.height};
    return shown.intersects(frame);
}
