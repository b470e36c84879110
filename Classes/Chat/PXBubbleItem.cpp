#include "Classes/Chat/PXBubbleItem.h"

#include <algorithm>
#include <random>

#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"

PXBubbleItem::PXBubbleItem(const ui::Rect& frame) : ui::Button(frame) {}

PXBubbleItem::~PXBubbleItem() {
    stopTimer();
    for (const auto& bubble : visibleItems_) bubble->removeFromSuperview();
}

double PXBubbleItem::randomScale() {
    static std::minstd_rand random{std::random_device{}()};
    return static_cast<float>(random() % 100) / 100.0f;
}

void PXBubbleItem::insertImageToQueue(const std::shared_ptr<ui::Image>& image) {
    if (!image) return;
    startTimer();
    if (bubbleQueue_.size() < maxCount) bubbleQueue_.push_back(image);
}

void PXBubbleItem::startTimer() {
    if (bubbleTimer_) return;
    std::weak_ptr<PXBubbleItem> weak = std::static_pointer_cast<PXBubbleItem>(shared_from_this());
    bubbleTimer_ = foundation::RunLoop::main().every(kQueueInterval, [weak] {
        if (auto self = weak.lock()) self->showBubbleForQueueMode();
    });
}

void PXBubbleItem::stopTimer() {
    if (bubbleTimer_) foundation::RunLoop::main().cancel(bubbleTimer_);
    bubbleTimer_ = 0;
}

void PXBubbleItem::showBubbleForQueueMode() {
    if (bubbleQueue_.empty()) {
        stopTimer();
        return;
    }
    auto image = bubbleQueue_.front();
    bubbleQueue_.pop_front();
    showBubbleWithImage(image);
}

void PXBubbleItem::showBubbleWithImage(const std::shared_ptr<ui::Image>& image) {
    if (!image) return;
    auto bubble = std::make_shared<ui::ImageView>(image);
    bubble->setBounds({{0, 0}, imageView()->bounds().size});
    bubble->setBackgroundColor(backgroundColor());
    bubble->setClipsToBounds(clipsToBounds());
    showBubbleLayer(bubble);
}

void PXBubbleItem::showBubble() {
    auto bubble = std::make_shared<ui::ImageView>(imageForState(ui::ControlState::Normal));
    bubble->setBounds({{0, 0}, bounds().size});
    bubble->setBackgroundColor(backgroundColor());
    bubble->setClipsToBounds(clipsToBounds());
    showBubbleLayer(bubble);
}

// The bubble is a plain picture: nothing is laid out for it and it takes no
// touches. It sits behind the button, where its curve starts, and one
// keyframe group moves, grows and fades it; its model never changes.
void PXBubbleItem::showBubbleLayer(const std::shared_ptr<ui::ImageView>& bubble) {
    ui::View* parent = superview();
    if (!parent) return;
    bubble->setCenter(center());
    bubble->setUserInteractionEnabled(false);
    bubble->layer().setCornerRadius(imageView()->layer().cornerRadius());
    bubble->layer().setBorderColor(imageView()->layer().borderColor());
    bubble->layer().setBorderWidth(imageView()->layer().borderWidth());
    if (displayView.expired()) displayView = parent->shared_from_this();
    parent->insertSubviewBelow(bubble, this);
    if (bubbleSize.width != 0 || bubbleSize.height != 0) bubble->setBounds({{0, 0}, bubbleSize});
    const Path path = frameAnimation();
    bubble->addAnimation(kGroupKey, bubbleGroup(path, bubble.get()));
    visibleItems_.push_back(bubble);
    visiblePaths_.push_back(path);
}

// Grows in the first fifth, rises along the curve for the whole duration
// and fades to 1 % in the second half, all slowing towards the end. The end
// removes that very bubble, so bubbles never pile up in the pane.
ui::AnimationGroup PXBubbleItem::bubbleGroup(const Path& path, const ui::ImageView* bubble) {
    ui::AnimationGroup group;
    group.duration = duration;
    group.options = ui::AnimationOption::CurveEaseOut;
    group.position = ui::AnimationGroup::Path{path.start, path.control1, path.control2, path.end};
    group.scale = ui::AnimationGroup::Ramp{0, 1.0, 0, duration * 0.2};
    group.opacity = ui::AnimationGroup::Ramp{1.0, 0.01, duration * 0.5, duration * 0.5};
    std::weak_ptr<PXBubbleItem> weak = std::static_pointer_cast<PXBubbleItem>(shared_from_this());
    group.didFinish = [weak, bubble] {
        if (auto self = weak.lock()) self->bubbleDidStop(bubble);
    };
    return group;
}

void PXBubbleItem::bubbleDidStop(const ui::ImageView* bubble) {
    auto it = std::find_if(visibleItems_.begin(), visibleItems_.end(),
                           [bubble](const auto& item) { return item.get() == bubble; });
    if (it == visibleItems_.end()) return;
    (*it)->layer().removeAllAnimations();
    (*it)->removeFromSuperview();
    visiblePaths_.erase(visiblePaths_.begin() + (it - visibleItems_.begin()));
    visibleItems_.erase(it);
}

PXBubbleItem::Path PXBubbleItem::frameAnimation() const {
    const ui::Point centre = center();
    const double h = frame().size.height;
    const auto& [top, left, bottom, right] = displayOffset;
    const ui::Point start{centre.x, centre.y + bottom};
    double reference = top;
    if (top == 0) {
        auto display = displayView.lock();
        reference = display && superview() ? superview()->convertPointTo(start, display.get()).y : start.y;
    }
    const double rise = h + bottom + reference;
    const double u1 = randomScale(), u2 = randomScale(), u3 = randomScale();
    const double from = centre.x - left, span = left + right;
    return {start,
            {from + span * u2, start.y - 0.3 * rise},
            {from + span * u3, start.y - 0.6 * rise},
            {from + span * u1, start.y - rise}};
}
