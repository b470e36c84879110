#pragma once

class QMMediaPlayerView;

// What the display view tells the player page; every operation is optional.
class QMMediaPlayerViewDelegate {
public:
    virtual ~QMMediaPlayerViewDelegate() = default;
    // direction 0 the finger moved up, 1 down.
    virtual void mediaPlayerViewMoveVolumeWithType(QMMediaPlayerView& view, unsigned direction) {}
    // direction 0 towards later, 1 towards earlier; share of one step.
    virtual void mediaPlayerViewMoveScheduleWithType(QMMediaPlayerView& view, unsigned direction, float screenPercent) {
    }
    virtual void mediaPlayerViewGestureDidEndMoved() {}
};
