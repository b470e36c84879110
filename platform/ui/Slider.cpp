#include "platform/ui/Slider.h"

#include <algorithm>

#include "platform/ui/DumpText.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Touch.h"

namespace ui {

Slider::Slider() = default;

Slider::Slider(const Rect& frame) : Control(frame) {}

void Slider::setValue(double value, bool) {
    value_ = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    setNeedsLayout();
}

void Slider::setMinimumValue(double value) {
    minimum_ = value;
    if (maximum_ < minimum_) maximum_ = minimum_;
    setValue(value_);
}

void Slider::setMaximumValue(double value) {
    maximum_ = value;
    if (minimum_ > maximum_) minimum_ = maximum_;
    setValue(value_);
}

std::shared_ptr<Image> Slider::find(const std::map<unsigned, std::shared_ptr<Image>>& images, unsigned state) {
    if (auto it = images.find(state); it != images.end()) return it->second;
    if (auto it = images.find(ControlState::Normal); it != images.end()) return it->second;
    return nullptr;
}

void Slider::setThumbImage(std::shared_ptr<Image> image, unsigned state) { thumbImages_[state] = std::move(image); }
std::shared_ptr<Image> Slider::thumbImageForState(unsigned state) const { return find(thumbImages_, state); }
void Slider::setMinimumTrackImage(std::shared_ptr<Image> image, unsigned state) {
    minimumTrackImages_[state] = std::move(image);
}
void Slider::setMaximumTrackImage(std::shared_ptr<Image> image, unsigned state) {
    maximumTrackImages_[state] = std::move(image);
}
std::shared_ptr<Image> Slider::minimumTrackImageForState(unsigned state) const {
    return find(minimumTrackImages_, state);
}
std::shared_ptr<Image> Slider::maximumTrackImageForState(unsigned state) const {
    return find(maximumTrackImages_, state);
}

Size Slider::thumbSize() const {
    auto image = currentThumbImage();
    return image ? image->size() : Size{kThumbSize, kThumbSize};
}

Rect Slider::trackRectForBounds(const Rect& b) const {
    return {b.origin.x, b.midY() - kTrackHeight / 2, b.size.width, kTrackHeight};
}

Rect Slider::thumbRectForBounds(const Rect&, const Rect& track, double value) const {
    Size thumb = thumbSize();
    double span = maximum_ - minimum_;
    double fraction = span > 0 ? (value - minimum_) / span : 0;
    double travel = std::max(track.size.width - thumb.width, 0.0);
    return {track.minX() + travel * fraction, track.midY() - thumb.height / 2, thumb.width, thumb.height};
}

double Slider::valueAt(Point p) const {
    Rect track = trackRectForBounds(bounds());
    double travel = std::max(track.size.width - thumbSize().width, 0.0);
    if (travel <= 0) return minimum_;
    double fraction = (p.x - grabOffset_ - track.minX() - thumbSize().width / 2) / travel;
    return minimum_ + std::clamp(fraction, 0.0, 1.0) * (maximum_ - minimum_);
}

bool Slider::beginTracking(const Touch& touch) {
    Point p = touch.locationInView(this);
    Rect thumb = thumbRectForBounds(bounds(), trackRectForBounds(bounds()), value_);
    // A little slack around the thumb, as a fingertip is wider than it.
    if (!thumb.insetBy(-10, -10).contains(p)) return false;
    dragging_ = true;
    grabOffset_ = p.x - thumb.midX();
    return true;
}

bool Slider::continueTracking(const Touch& touch) {
    if (!dragging_) return false;
    double before = value_;
    setValue(valueAt(touch.locationInView(this)));
    if (continuous_ && value_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
    return true;
}

void Slider::endTracking(const Touch& touch) {
    if (!dragging_) return;
    dragging_ = false;
    double before = value_;
    setValue(valueAt(touch.locationInView(this)));
    if (!continuous_ || value_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void Slider::drawContent(GraphicsContext& context) const {
    const Rect track = trackRectForBounds(bounds());
    const Rect thumb = thumbRectForBounds(bounds(), track, value_);
    const double split = std::clamp(thumb.midX(), track.minX(), track.maxX());
    const Rect minimumPart{track.origin, {split - track.minX(), track.size.height}};
    const Rect maximumPart{{split, track.minY()}, {track.maxX() - split, track.size.height}};
    auto drawPart = [&](const Rect& part, const std::shared_ptr<Image>& image, const Color& color) {
        if (image) {
            context.drawImage(*image, part, tintColor());
        } else {
            context.fillRoundedRect(part, track.size.height / 2, color);
        }
    };
    drawPart(minimumPart, minimumTrackImageForState(state()), minimumTrackTint_.value_or(tintColor()));
    drawPart(maximumPart, maximumTrackImageForState(state()), maximumTrackTint_.value_or(Color::lightGrayColor()));
    if (auto image = currentThumbImage()) {
        context.drawImage(*image, thumb, thumbTint_.value_or(tintColor()));
    } else {
        context.fillEllipse(thumb, thumbTint_.value_or(Color::whiteColor()));
    }
}

Size Slider::sizeThatFits(Size size) const { return {size.width > 0 ? size.width : bounds().size.width, kHeight}; }

Size Slider::intrinsicContentSize() const { return {kNoIntrinsicMetric, kHeight}; }

void Slider::describe(std::vector<std::string>& words) const {
    Control::describe(words);
    words.push_back("value=" + dumpNumber(value_));
    if (minimum_ != 0 || maximum_ != 1) words.push_back("range=" + dumpNumber(minimum_) + ".." + dumpNumber(maximum_));
}

}  // namespace ui
