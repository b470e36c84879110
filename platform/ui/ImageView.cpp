#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/foundation/Clock.h"

namespace ui {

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

void ImageView::describe(std::vector<std::string>& words) const {
    View::describe(words);
    if (auto shown = displayedImage()) words.push_back("image=" + shown->description());
    if (isAnimating()) words.push_back("animating");
}

}  // namespace ui
