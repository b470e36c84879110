#pragma once
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/ScrollViewMotion.h"
#include "platform/ui/View.h"

namespace ui {

// A view whose bounds origin (the content offset) moves over a larger
// content area. Dragging is simulated through beginDragging / dragBy /
// endDragging; the deceleration and page settling that follow a release run
// on the main loop's clock.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    // Not owned: the delegate outlives the view or clears itself first.
    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }

    Point contentOffset() const { return bounds().origin; }
    // Stops any running scroll motion and moves at once.
    void setContentOffset(Point offset);
    // Animated: steps to the offset over kAnimationDuration, then tells the
    // delegate scrollViewDidEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated);
    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& inset) { contentInset_ = inset; }
    // The range the content offset rests in (insets included).
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;
    // Scrolls the least distance that shows the rect (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated);

    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled) { scrollEnabled_ = enabled; }
    // A release settles on a multiple of the bounds size.
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool enabled) { pagingEnabled_ = enabled; }
    // Drags may pull past the edges (at half speed) and spring back.
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on) { alwaysBounceHorizontal_ = on; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontalIndicator_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsHorizontalIndicator_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVerticalIndicator_; }
    void setShowsVerticalScrollIndicator(bool on) { showsVerticalIndicator_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }

    // A finger is down on the content (from beginDragging to endDragging).
    bool isTracking() const { return tracking_; }
    // The finger has moved the content and not yet lifted.
    bool isDragging() const { return dragging_; }
    // Moving on by itself after a release.
    bool isDecelerating() const { return decelerating_; }

    // ---- simulated touches
    // Touch-down and start of a drag; stops any running motion. Does nothing
    // while scrolling is disabled.
    void beginDragging();
    // The finger moves by this many points; the content follows it (the
    // offset moves the opposite way), limited to the axes that can scroll.
    void dragBy(Point fingerTranslation);
    // Lift-off with the finger's speed in points per second.
    void endDragging(Point fingerVelocity = {});
    // The three above, with the move split into a few steps.
    void simulateDrag(Point fingerTranslation, Point fingerVelocity = {});

    static constexpr double kAnimationDuration = 0.3;
    static constexpr double kPagingDuration = 0.3;
    // Finger speed (points per second) above which a paging release turns
    // the page whatever the distance dragged.
    static constexpr double kPagingFlickSpeed = 300;
    // Seconds of travel of a free release: the content stops after
    // velocity x this many points.
    static constexpr double kDecelerationReach = 0.5;

    void describe(std::vector<std::string>& words) const override;

protected:
    // Subclasses place their content here; runs before the delegate hears
    // scrollViewDidScroll.
    virtual void contentOffsetDidChange() {}

private:
    void applyContentOffset(Point offset);
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;
    Point clampedOffset(Point offset) const;
    Point releaseTarget(Point offsetVelocity) const;
    double pagedTarget(double offset, double velocity, double startOffset, double page, double lo, double hi) const;
    void startDeceleration(Point target, Point offsetVelocity);
    void finishDeceleration();

    ScrollViewDelegate* delegate_ = nullptr;
    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceHorizontal_ = false;
    bool alwaysBounceVertical_ = false;
    bool showsHorizontalIndicator_ = true;
    bool showsVerticalIndicator_ = true;
    bool scrollsToTop_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
    Point dragStartOffset_;
    ScrollViewMotion motion_;
};

}  // namespace ui
