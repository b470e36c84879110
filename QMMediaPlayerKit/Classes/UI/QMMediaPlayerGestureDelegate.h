#pragma once

// What the touch tracker reports; every operation is optional.
class QMMediaPlayerGestureDelegate {
public:
    virtual ~QMMediaPlayerGestureDelegate() = default;
    // direction 1 towards earlier (finger moved left), 0 towards later;
    // share: the part of the screen width the step covers, halved in landscape.
    virtual void moveScheduleWithType(unsigned direction, float screenPercent) {}
    // direction 0 the finger moved up, 1 down.
    virtual void moveVolumeWithType(unsigned direction) {}
    virtual void gestureDidEndMoved() {}
};
