#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
}  // namespace ui

// The black placeholder over the picture while the video plays on an
// AirPlay device.
class QMMediaPlayerAirPlayBackGroundView : public ui::View {
public:
    explicit QMMediaPlayerAirPlayBackGroundView(const ui::Rect& frame = {});

    const std::shared_ptr<ui::ImageView>& airPlayIcon() const { return airPlayIcon_; }
    const std::shared_ptr<ui::Label>& airPlayTitleLabel() const { return airPlayTitleLabel_; }
    const std::shared_ptr<ui::Label>& tipsLabel() const { return tipsLabel_; }

    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerAirPlayBackGroundView"; }

private:
    std::shared_ptr<ui::ImageView> airPlayIcon_;
    std::shared_ptr<ui::Label> airPlayTitleLabel_;
    std::shared_ptr<ui::Label> tipsLabel_;
};
