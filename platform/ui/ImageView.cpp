#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/ui/GraphicsContext.h"

namespace ui {

namespace {

// Where a picture of this size goes in the bounds for the content mode.
Rect placeImage(ContentMode mode, Size image, const Rect& b) {
    double w = image.width, h = image.height;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            if (w <= 0 || h <= 0) return b;
            double fit = std::min(b.size.width / w, b.size.height / h);
            double fill = std::max(b.size.width / w, b.size.height / h);
            double factor = mode == ContentMode::ScaleAspectFit ? fit : fill;
            w *= factor;
            h *= factor;
            return {b.midX() - w / 2, b.midY() - h / 2, w, h};
        }
        default: break;
    }
    // The rest keep the picture's size and pin it to an edge, a corner or the centre.
    bool left = mode == ContentMode::Left || mode == ContentMode::TopLeft || mode == ContentMode::BottomLeft;
    bool right = mode == ContentMode::Right || mode == ContentMode::TopRight || mode == ContentMode::BottomRight;
    bool top = mode == ContentMode::Top || mode == ContentMode::TopLeft || mode == ContentMode::TopRight;
    bool bottom = mode == ContentMode::Bottom || mode == ContentMode::BottomLeft || mode == ContentMode::BottomRight;
    double x = left ? b.minX() : right ? b.maxX() - w : b.midX() - w / 2;
    double y = top ? b.minY() : bottom ? b.maxY() - h : b.midY() - h / 2;
    return {x, y, w, h};
}

}  // namespace

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(const Rect& frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_) setFrame({{0, 0}, image_->size()});
}

void ImageView::setImage(std::shared_ptr<Image> image) {
    if (image == image_) return;
    image_ = std::move(image);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) { highlightedImage_ = std::move(image); }

std::shared_ptr<Image> ImageView::displayedImage() const {
    int frame = currentAnimationFrame();
    if (frame >= 0) return animationImages_[static_cast<size_t>(frame)];
    if (highlighted_ && highlightedImage_) return highlightedImage_;
    return image_;
}

double ImageView::cycleSeconds() const {
    return animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
}

void ImageView::startAnimating() {
    if (animationImages_.empty()) return;
    animating_ = true;
    animationStart_ = foundation::Clock::nowSeconds();
}

void ImageView::stopAnimating() { animating_ = false; }

bool ImageView::isAnimating() const {
    if (!animating_ || animationImages_.empty()) return false;
    if (animationRepeatCount_ <= 0) return true;
    double elapsed = foundation::Clock::nowSeconds() - animationStart_;
    return elapsed < cycleSeconds() * animationRepeatCount_;
}

int ImageView::currentAnimationFrame() const {
    if (!isAnimating()) return -1;
    double cycle = cycleSeconds();
    if (cycle <= 0) return 0;
    double elapsed = foundation::Clock::nowSeconds() - animationStart_;
    double phase = std::fmod(elapsed, cycle) / cycle;
    auto index = static_cast<size_t>(phase * static_cast<double>(animationImages_.size()));
    return static_cast<int>(std::min(index, animationImages_.size() - 1));
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{}; }

Size ImageView::intrinsicContentSize() const {
    return image_ ? image_->size() : Size{kNoIntrinsicMetric, kNoIntrinsicMetric};
}

void ImageView::drawContent(GraphicsContext& context) const {
    if (auto shown = displayedImage())
        context.drawImage(*shown, placeImage(contentMode(), shown->size(), bounds()), tintColor());
}

void ImageView::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (auto shown = displayedImage()) words.push_back("image=" + shown->description());
    if (isAnimating()) words.push_back("animating");
}

}  // namespace ui
