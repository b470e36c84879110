#pragma once
#include <memory>

#include "platform/ui/Control.h"

namespace ui {
class Slider;
}

// The vertical volume slider the page opens in full screen; the page
// attaches its own actions to the slider.
class QMMediaPlayerVolumeControl : public ui::Control {
public:
    explicit QMMediaPlayerVolumeControl(long appearenceStyle);

    long appearenceStyle() const { return appearenceStyle_; }
    const std::shared_ptr<ui::Slider>& slider() const { return slider_; }
    // The name of the backdrop picture drawn under the slider.
    std::string backdropImageName() const;

    void drawContent(ui::GraphicsContext& context) const override;
    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerVolumeControl"; }

private:
    long appearenceStyle_;
    std::shared_ptr<ui::Slider> slider_;
};
