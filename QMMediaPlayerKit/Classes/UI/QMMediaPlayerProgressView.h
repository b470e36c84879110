#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace ui {
class ImageView;
class Label;
class Slider;
}  // namespace ui

// The swipe-seek indicator: a small dark box with a direction arrow, the
// target time over the total time, and a slider that only displays.
class QMMediaPlayerProgressView : public ui::View {
public:
    explicit QMMediaPlayerProgressView(long appearenceStyle);

    // The slider shows target / total; an unknown (zero) total shows 0.
    void updatePendTimeLabel(double targetSeconds, double totalSeconds);
    // 1 towards earlier, anything else towards later.
    void updateDirectionImageViewWithType(unsigned direction);

    long appearenceStyle() const { return appearenceStyle_; }
    const std::shared_ptr<ui::Label>& pendingTimeLabel() const { return pendingTimeLabel_; }
    const std::shared_ptr<ui::Label>& durationLabel() const { return durationLabel_; }
    const std::shared_ptr<ui::ImageView>& directionImageView() const { return directionImageView_; }
    const std::shared_ptr<ui::Slider>& progressSlider() const { return progressSlider_; }

    void updateConstraints() override;
    std::string className() const override { return "QMMediaPlayerProgressView"; }

private:
    long appearenceStyle_;
    std::shared_ptr<ui::Label> pendingTimeLabel_;
    std::shared_ptr<ui::Label> durationLabel_;
    std::shared_ptr<ui::ImageView> directionImageView_;
    std::shared_ptr<ui::Slider> progressSlider_;
};
