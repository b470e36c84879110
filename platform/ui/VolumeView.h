#pragma once
#include <memory>

#include "platform/foundation/KeyValueObservable.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"

namespace ui {

class Slider;

// The button that picks the audio route. Its alpha is the system's to set:
// 1 while wireless routes are in reach, 0 otherwise; observers of "alpha"
// hear each such change (the new value as a double).
class RouteButton : public Button, public foundation::KeyValueObservable {
public:
    RouteButton();
    void setRouteAlpha(double alpha);
    std::any valueForKey(const std::string& key) const override;
    std::string className() const override { return "RouteButton"; }
};

// The system volume view: a volume slider followed by the route button, both
// filling the view. Whether wireless routes are in reach is one state of the
// process (the device's route detection; tests set it), which every volume
// view's route button follows. Main loop only.
class VolumeView : public View {
public:
    explicit VolumeView(const Rect& frame = {});
    ~VolumeView() override;

    bool showsVolumeSlider() const { return showsVolumeSlider_; }
    void setShowsVolumeSlider(bool shows);
    bool showsRouteButton() const { return showsRouteButton_; }
    void setShowsRouteButton(bool shows);
    const std::shared_ptr<Slider>& volumeSlider() const { return volumeSlider_; }
    const std::shared_ptr<RouteButton>& routeButton() const { return routeButton_; }

    static bool areWirelessRoutesAvailable();
    // The route detection's finding; every volume view's route button shows
    // or hides at once.
    static void setWirelessRoutesAvailable(bool available);

    void layoutSubviews() override;
    std::string className() const override { return "VolumeView"; }

private:
    void followRouteDetection();

    bool showsVolumeSlider_ = true;
    bool showsRouteButton_ = true;
    std::shared_ptr<Slider> volumeSlider_;
    std::shared_ptr<RouteButton> routeButton_;
};

}  // namespace ui
