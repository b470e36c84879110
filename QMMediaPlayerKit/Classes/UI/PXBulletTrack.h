#pragma once
#include "platform/ui/Geometry.h"

// One horizontal lane of the bullet overlay. A lane is locked from the
// moment a bullet is given to it until that bullet's tail has cleared the
// entry gap.
class PXBulletTrack {
public:
    long trackIndex = 0;  // top lane 0
    ui::Point position;   // top-left of the lane in the overlay
    double height = 0;
    bool isLocked = false;
};
