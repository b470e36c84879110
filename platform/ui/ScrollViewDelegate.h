#pragma once
#include "platform/ui/Geometry.h"

namespace ui {

class ScrollView;

// What a scroll view tells the object that follows its scrolling. Every
// method is optional; the empty bodies stand for "not implemented".
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;

    // After every change of the content offset: by code, a drag, a
    // deceleration step or a step of an animated scroll.
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    // At lift-off. velocity is the content offset's speed in points per
    // second; the delegate may move the point where the scrolling will stop.
    virtual void scrollViewWillEndDragging(ScrollView& scrollView, Point velocity, Point& targetContentOffset) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    // After an animated setContentOffset or scroll-to call has arrived.
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
};

}  // namespace ui
