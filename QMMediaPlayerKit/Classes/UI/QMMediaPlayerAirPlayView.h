#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"

class QMMediaPlayerAirPlayViewDelegate;

namespace ui {
class Button;
class Image;
class RouteButton;
class VolumeView;
}  // namespace ui

// The AirPlay control of the top bar: the system's route button (a volume
// view showing only that button) lies over a button of our own in the same
// rectangle, so the bar shows its own images and learns from the route
// button's alpha whether AirPlay devices are in reach.
class QMMediaPlayerAirPlayView : public ui::View {
public:
    // The images: "detected" while devices are in reach, "playing" while the
    // audio goes to one. Nothing is built before the first layout.
    QMMediaPlayerAirPlayView(const ui::Rect& frame, std::string detectedImageName, std::string playingImageName);
    ~QMMediaPlayerAirPlayView() override;

    // True when the first output of the audio session's current route is an
    // AirPlay output; false without outputs.
    static bool isAirPlayActive();

    void enableAirplay(bool enabled);
    // The route button's image, for the normal, highlighted and selected states.
    void setMPButtonImage(bool active);

    const std::shared_ptr<ui::Button>& airPlayButton() const { return airPlayButton_; }
    const std::shared_ptr<ui::RouteButton>& mpButton() const { return mpButton_; }
    const std::shared_ptr<ui::VolumeView>& volumeView() const { return volumeView_; }
    const ui::Rect& volumeFrame() const { return volumeFrame_; }
    // The owner keeps the delegate alive; the control only holds a weak reference.
    void setDelegate(std::weak_ptr<QMMediaPlayerAirPlayViewDelegate> delegate) { delegate_ = std::move(delegate); }

    void layoutSubviews() override;
    std::string className() const override { return "QMMediaPlayerAirPlayView"; }

private:
    void layoutAirPlayButton();
    void layoutVolumeView();
    void adoptRouteButton();
    void routeButtonAlphaDidChange(double alpha);
    void setAirPlayButtonImage(const std::shared_ptr<ui::Image>& image);

    const std::string detectedImageName_;
    const std::string playingImageName_;
    const ui::Rect volumeFrame_;
    std::shared_ptr<ui::Button> airPlayButton_;
    std::shared_ptr<ui::VolumeView> volumeView_;
    std::shared_ptr<ui::RouteButton> mpButton_;
    uint64_t alphaObservation_ = 0;
    std::weak_ptr<QMMediaPlayerAirPlayViewDelegate> delegate_;
};
