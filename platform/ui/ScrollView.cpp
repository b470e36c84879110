#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

double clampTo(double value, double lo, double hi) { return std::max(lo, std::min(value, hi)); }

std::string formatPoint(Point p) {
    auto number = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
        return s;
    };
    return number(p.x) + "," + number(p.y);
}

// Past an edge a drag moves the content at half the finger's speed: the
// finger's position is the offset with the part beyond the edge doubled.
double rubberBand(double current, double delta, double lo, double hi, bool bounces) {
    auto beyond = [lo, hi](double v) { return v < lo ? v - lo : (v > hi ? v - hi : 0); };
    if (!bounces) return clampTo(current + delta, lo, hi);
    double finger = clampTo(current, lo, hi) + 2 * beyond(current) + delta;
    return clampTo(finger, lo, hi) + beyond(finger) / 2;
}

}  // namespace

ScrollView::ScrollView() { setClipsToBounds(true); }

ScrollView::ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }

ScrollView::~ScrollView() = default;

void ScrollView::setContentOffset(Point offset) {
    motion_.stop();
    decelerating_ = false;
    applyContentOffset(offset);
}

void ScrollView::setContentOffset(Point offset, bool animated) {
    if (!animated || !View::areAnimationsEnabled()) {
        setContentOffset(offset);
        return;
    }
    decelerating_ = false;
    motion_.start(
        ScrollViewMotion::Kind::Animation, contentOffset(), offset, kAnimationDuration,
        [this](Point step) { applyContentOffset(step); },
        [this] {
            if (delegate_) delegate_->scrollViewDidEndScrollingAnimation(*this);
        });
}

void ScrollView::setContentSize(Size size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    setNeedsLayout();
}

Point ScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

Point ScrollView::maximumContentOffset() const {
    Point lo = minimumContentOffset();
    double x = contentSize_.width + contentInset_.right - bounds().size.width;
    double y = contentSize_.height + contentInset_.bottom - bounds().size.height;
    return {std::max(lo.x, x), std::max(lo.y, y)};
}

void ScrollView::scrollRectToVisible(const Rect& rect, bool animated) {
    Point offset = contentOffset();
    Size size = bounds().size;
    if (rect.maxX() > offset.x + size.width) offset.x = rect.maxX() - size.width;
    if (rect.minX() < offset.x) offset.x = rect.minX();
    if (rect.maxY() > offset.y + size.height) offset.y = rect.maxY() - size.height;
    if (rect.minY() < offset.y) offset.y = rect.minY();
    setContentOffset(clampedOffset(offset), animated);
}

void ScrollView::applyContentOffset(Point offset) {
    if (offset == contentOffset()) return;
    auto keep = weak_from_this().lock();
    setBounds({offset, bounds().size});
    contentOffsetDidChange();
    if (delegate_) delegate_->scrollViewDidScroll(*this);
}

bool ScrollView::canScrollHorizontally() const {
    return alwaysBounceHorizontal_ || maximumContentOffset().x > minimumContentOffset().x;
}

bool ScrollView::canScrollVertically() const {
    return alwaysBounceVertical_ || maximumContentOffset().y > minimumContentOffset().y;
}

Point ScrollView::clampedOffset(Point offset) const {
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    return {clampTo(offset.x, lo.x, hi.x), clampTo(offset.y, lo.y, hi.y)};
}

// ---- simulated touches

void ScrollView::beginDragging() {
    if (!scrollEnabled_ || tracking_) return;
    motion_.stop();
    decelerating_ = false;
    tracking_ = true;
    dragStartOffset_ = contentOffset();
    auto keep = weak_from_this().lock();
    if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
    dragging_ = true;
}

void ScrollView::dragBy(Point fingerTranslation) {
    if (!dragging_) return;
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    Point offset = contentOffset();
    if (canScrollHorizontally()) offset.x = rubberBand(offset.x, -fingerTranslation.x, lo.x, hi.x, bounces_);
    if (canScrollVertically()) offset.y = rubberBand(offset.y, -fingerTranslation.y, lo.y, hi.y, bounces_);
    applyContentOffset(offset);
}

void ScrollView::endDragging(Point fingerVelocity) {
    if (!tracking_) return;
    auto keep = weak_from_this().lock();
    Point velocity{canScrollHorizontally() ? -fingerVelocity.x : 0, canScrollVertically() ? -fingerVelocity.y : 0};
    Point target = releaseTarget(velocity);
    if (delegate_) delegate_->scrollViewWillEndDragging(*this, velocity, target);
    tracking_ = false;
    dragging_ = false;
    bool willDecelerate = target != contentOffset();
    if (delegate_) delegate_->scrollViewDidEndDragging(*this, willDecelerate);
    if (willDecelerate) startDeceleration(target, velocity);
}

void ScrollView::simulateDrag(Point fingerTranslation, Point fingerVelocity) {
    constexpr int kSteps = 4;
    beginDragging();
    for (int i = 0; i < kSteps; ++i) dragBy({fingerTranslation.x / kSteps, fingerTranslation.y / kSteps});
    endDragging(fingerVelocity);
}

Point ScrollView::releaseTarget(Point v) const {
    Point offset = contentOffset();
    Point lo = minimumContentOffset(), hi = maximumContentOffset();
    if (pagingEnabled_) {
        Size page = bounds().size;
        return {pagedTarget(offset.x, v.x, dragStartOffset_.x, page.width, lo.x, hi.x),
                pagedTarget(offset.y, v.y, dragStartOffset_.y, page.height, lo.y, hi.y)};
    }
    return clampedOffset({offset.x + v.x * kDecelerationReach, offset.y + v.y * kDecelerationReach});
}

// A paging release turns at most one page from where the drag started: on
// a flick toward the flick, otherwise to the nearest page.
double ScrollView::pagedTarget(double offset, double velocity, double startOffset, double page, double lo,
                               double hi) const {
    if (page <= 0) return clampTo(offset, lo, hi);
    double position = offset / page;
    double target = std::round(position);
    if (velocity > kPagingFlickSpeed) target = std::floor(position) + 1;
    if (velocity < -kPagingFlickSpeed) target = std::ceil(position) - 1;
    double startPage = std::round(startOffset / page);
    target = clampTo(target, startPage - 1, startPage + 1);
    return clampTo(target * page, lo, hi);
}

void ScrollView::startDeceleration(Point target, Point velocity) {
    decelerating_ = true;
    if (delegate_) delegate_->scrollViewWillBeginDecelerating(*this);
    if (!decelerating_) return;  // the delegate stopped it
    Point from = contentOffset();
    double distance = std::hypot(target.x - from.x, target.y - from.y);
    double speed = std::hypot(velocity.x, velocity.y);
    double duration = kPagingDuration;
    if (!pagingEnabled_ && speed > 0) duration = clampTo(2 * distance / speed, 0.2, 2.5);
    motion_.start(
        ScrollViewMotion::Kind::Deceleration, from, target, duration, [this](Point step) { applyContentOffset(step); },
        [this] { finishDeceleration(); });
}

void ScrollView::finishDeceleration() {
    decelerating_ = false;
    if (delegate_) delegate_->scrollViewDidEndDecelerating(*this);
}

void ScrollView::describe(std::vector<std::string>& words) const {
    View::describe(words);
    words.push_back("offset=" + formatPoint(contentOffset()));
    words.push_back("contentSize=" + formatPoint({contentSize_.width, contentSize_.height}));
}

}  // namespace ui
