#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContext.h"

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// Segments of a whole turn when the arc is drawn as a polyline.
constexpr int kArcSegments = 96;

}  // namespace

QMMediaIndicatorView::QMMediaIndicatorView(const ui::Rect& frame) : ui::View(frame) {
    becomeActiveObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        ui::kUIApplicationDidBecomeActiveNotification, nullptr,
        [this](const foundation::Notification&) { resetAnimations(); });
    updatePath();
}

QMMediaIndicatorView::~QMMediaIndicatorView() {
    foundation::NotificationCenter::defaultCenter().removeObserver(becomeActiveObserver_);
}

double QMMediaIndicatorView::easeInEaseOut(double progress) {
    return ui::Animator::timing(ui::AnimationOption::CurveEaseInOut, progress);
}

void QMMediaIndicatorView::startAnimating() {
    if (isAnimating_) return;
    const double now = foundation::Clock::nowSeconds();
    progressLayer_.animationStarts[kRotationAnimationKey] = now;
    progressLayer_.animationStarts[kStrokeAnimationKey] = now;
    isAnimating_ = true;
    if (hidesWhenStopped_) setHidden(false);
    setNeedsDisplay();
}

void QMMediaIndicatorView::stopAnimating() {
    if (!isAnimating_) return;
    progressLayer_.animationStarts.erase(kRotationAnimationKey);
    progressLayer_.animationStarts.erase(kStrokeAnimationKey);
    isAnimating_ = false;
    if (hidesWhenStopped_) setHidden(true);
    setNeedsDisplay();
}

void QMMediaIndicatorView::setAnimating(bool animating) { animating ? startAnimating() : stopAnimating(); }

void QMMediaIndicatorView::resetAnimations() {
    if (!isAnimating_) return;
    stopAnimating();
    startAnimating();
}

void QMMediaIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    setHidden(hides && !isAnimating_);
}

void QMMediaIndicatorView::setLineWidth(double width) {
    progressLayer_.lineWidth = width;
    updatePath();
}

void QMMediaIndicatorView::layoutSubviews() {
    ui::View::layoutSubviews();
    progressLayer_.setFrame(bounds());
    updatePath();
}

void QMMediaIndicatorView::updatePath() {
    const ui::Size size = bounds().size;
    progressLayer_.pathCenter = {size.width / 2, size.height / 2};
    progressLayer_.pathRadius = std::max(0.0, std::min(size.width, size.height) / 2 - progressLayer_.lineWidth / 2);
    progressLayer_.strokeStart = 0;
    progressLayer_.strokeEnd = 0;
}

QMMediaIndicatorView::RingState QMMediaIndicatorView::presentation() const {
    RingState state{0, progressLayer_.strokeStart, progressLayer_.strokeEnd};
    const double now = foundation::Clock::nowSeconds();
    auto rotation = progressLayer_.animationStarts.find(kRotationAnimationKey);
    if (rotation != progressLayer_.animationStarts.end()) {
        state.rotation = kTwoPi * std::fmod(now - rotation->second, kRotationPeriod) / kRotationPeriod;
    }
    auto stroke = progressLayer_.animationStarts.find(kStrokeAnimationKey);
    if (stroke != progressLayer_.animationStarts.end()) {
        const double phase = std::fmod(now - stroke->second, kStrokePeriod);
        if (phase < 1) {
            const double eased = easeInEaseOut(phase);
            state.strokeStart = 0.25 * eased;
            state.strokeEnd = eased;
        } else {
            state.strokeStart = 0.25 + 0.75 * easeInEaseOut((phase - 1) / 0.5);
            state.strokeEnd = 1;
        }
    }
    return state;
}

void QMMediaIndicatorView::drawContent(ui::GraphicsContext& context) const {
    const RingState state = presentation();
    if (state.strokeEnd <= state.strokeStart || progressLayer_.pathRadius <= 0) return;
    const ui::Point c = progressLayer_.pathCenter;
    const double r = progressLayer_.pathRadius;
    auto pointAt = [&](double part) {
        const double angle = state.rotation + kTwoPi * part;
        return ui::Point{c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
    };
    const int segments = std::max(1, int(std::ceil((state.strokeEnd - state.strokeStart) * kArcSegments)));
    const double step = (state.strokeEnd - state.strokeStart) / segments;
    for (int i = 0; i < segments; ++i) {
        const double from = state.strokeStart + i * step;
        context.strokeLine(pointAt(from), pointAt(from + step), progressLayer_.lineWidth, strokeColor());
    }
}
