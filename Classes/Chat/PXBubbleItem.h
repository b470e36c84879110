#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"

namespace ui {
class ImageView;
}

// Shape of a bubble's rise: left and right bound the sideways drift from
// the button's centre, bottom moves the start down (up when negative), and
// a top other than 0 replaces the start's distance to the display view's
// top in the length of the rise.
struct PXBubbleOffset {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
};

// A button that floats copies of a picture out of itself: each bubble grows
// from behind the button, rises along a randomly bent curve to just beyond
// the top of displayView and fades out. Queued pictures leave at a steady
// five a second, so a burst of likes cannot flood the screen.
class PXBubbleItem : public ui::Button {
public:
    static constexpr double kQueueInterval = 0.2;
    static constexpr const char* kGroupKey = "group";

    // One bubble's curve: a cubic Bézier from start to end.
    struct Path {
        ui::Point start, control1, control2, end;
    };

    explicit PXBubbleItem(const ui::Rect& frame = {});
    ~PXBubbleItem() override;

    void insertImageToQueue(const std::shared_ptr<ui::Image>& image);
    void showBubbleWithImage(const std::shared_ptr<ui::Image>& image);
    // A bubble that copies the button's own picture.
    void showBubble();

    double duration = 0;  // seconds per bubble
    size_t maxCount = 1000;
    PXBubbleOffset displayOffset;
    ui::Size bubbleSize;  // zero: the image view's size
    // Bubbles rise to this view's top; the superview when unset.
    std::weak_ptr<ui::View> displayView;

    // A fraction in {0.00, 0.01, ..., 0.99}.
    static double randomScale();
    static double randomMinScale(double minimum, double span) { return minimum + span * randomScale(); }
    Path frameAnimation() const;

    const std::vector<std::shared_ptr<ui::ImageView>>& visibleItems() const { return visibleItems_; }
    size_t queuedCount() const { return bubbleQueue_.size(); }
    bool isTimerRunning() const { return bubbleTimer_ != 0; }
    // The curve each visible bubble follows, in the same order.
    const std::vector<Path>& visiblePaths() const { return visiblePaths_; }
    std::string className() const override { return "PXBubbleItem"; }

private:
    void startTimer();
    void stopTimer();
    void showBubbleForQueueMode();
    void showBubbleLayer(const std::shared_ptr<ui::ImageView>& bubble);
    ui::AnimationGroup bubbleGroup(const Path& path, const ui::ImageView* bubble);
    void bubbleDidStop(const ui::ImageView* bubble);

    std::vector<std::shared_ptr<ui::ImageView>> visibleItems_;
    std::vector<Path> visiblePaths_;
    std::deque<std::shared_ptr<ui::Image>> bubbleQueue_;
    foundation::RunLoop::TimerId bubbleTimer_ = 0;
};
