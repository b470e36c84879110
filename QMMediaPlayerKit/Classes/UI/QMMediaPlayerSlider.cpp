#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerSlider.h"

ui::Rect QMMediaPlayerSlider::trackRectForBounds(const ui::Rect& bounds) const {
    ui::Rect track = ui::Slider::trackRectForBounds(bounds);
    track.size.height = kTrackHeight;
    return track;
}
