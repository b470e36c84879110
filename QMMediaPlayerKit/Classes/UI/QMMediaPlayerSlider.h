#pragma once
#include "platform/ui/Slider.h"

// The slider of the HD style: the platform slider with a thin track.
class QMMediaPlayerSlider : public ui::Slider {
public:
    static constexpr double kTrackHeight = 3;

    using ui::Slider::Slider;
    ui::Rect trackRectForBounds(const ui::Rect& bounds) const override;
    std::string className() const override { return "QMMediaPlayerSlider"; }
};
