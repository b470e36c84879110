#pragma once
#include <memory>

#include "platform/ui/View.h"

class QMMediaPlayerGestureDelegate;

// Turns one finger's touches over the display view into horizontal swipe
// steps (seek) and vertical ones (volume). A sequence becomes one kind of
// swipe at its first qualifying move and keeps it until the finger lifts.
class QMMediaPlayerGesture {
public:
    enum ProgressType : unsigned { kNone = 0, kSchedule = 1, kVolume = 2 };
    // Move events of a sequence that never seek, however far they go.
    static constexpr int kIgnoredScheduleMoves = 10;
    // Points a single vertical move must exceed to count before that.
    static constexpr double kVolumeMoveThreshold = 20;

    // Not owned: the display view owns the tracker. Kept only the first time.
    void setParentView(ui::View* view);
    ui::View* parentView() const { return parentView_; }
    void setDelegate(const std::weak_ptr<QMMediaPlayerGestureDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<QMMediaPlayerGestureDelegate> delegate() const { return delegate_.lock(); }

    unsigned progessType() const { return progessType_; }
    double parentViewWidth() const { return parentViewWidth_; }
    double parentViewHeight() const { return parentViewHeight_; }
    bool isAvailable() const { return isAvailable_; }
    int moveNumbers() const { return moveNumbers_; }

    void mediaPlayerViewTouchesBegan(const ui::TouchList& touches, const ui::Event& event);
    void mediaPlayerViewTouchesMoved(const ui::TouchList& touches, const ui::Event& event);
    // For ended and for cancelled touches.
    void mediaPlayerViewTouchesEnded();

private:
    void moveHorizontally(double dx, bool towardsEarlier);
    void moveVertically(double dy, bool downwards);

    ui::View* parentView_ = nullptr;
    std::weak_ptr<QMMediaPlayerGestureDelegate> delegate_;
    unsigned progessType_ = kNone;
    double parentViewWidth_ = 0;
    double parentViewHeight_ = 0;
    bool isAvailable_ = false;
    int moveNumbers_ = 0;
    bool isScheduleType_ = false;
    bool isVolumeType_ = false;
};
