#include "platform/ui/VolumeView.h"

#include <algorithm>
#include <vector>

#include "platform/ui/Slider.h"

namespace ui {

namespace {

bool gWirelessRoutesAvailable = false;
// The live volume views, told when the route detection changes its mind.
std::vector<VolumeView*> gVolumeViews;

}  // namespace

RouteButton::RouteButton() : Button(ButtonType::Custom) {}

void RouteButton::setRouteAlpha(double alpha) {
    const double old = this->alpha();
    setAlpha(alpha);
    didChangeValueForKey("alpha", old, this->alpha());
}

std::any RouteButton::valueForKey(const std::string& key) const {
    if (key == "alpha") return alpha();
    return {};
}

VolumeView::VolumeView(const Rect& frame)
    : View(frame), volumeSlider_(std::make_shared<Slider>()), routeButton_(std::make_shared<RouteButton>()) {
    addSubview(volumeSlider_);
    addSubview(routeButton_);
    routeButton_->setAlpha(gWirelessRoutesAvailable ? 1 : 0);
    gVolumeViews.push_back(this);
}

VolumeView::~VolumeView() { std::erase(gVolumeViews, this); }

void VolumeView::setShowsVolumeSlider(bool shows) {
    showsVolumeSlider_ = shows;
    volumeSlider_->setHidden(!shows);
}

void VolumeView::setShowsRouteButton(bool shows) {
    showsRouteButton_ = shows;
    routeButton_->setHidden(!shows);
}

bool VolumeView::areWirelessRoutesAvailable() { return gWirelessRoutesAvailable; }

void VolumeView::setWirelessRoutesAvailable(bool available) {
    gWirelessRoutesAvailable = available;
    // A copy: an observer may release a volume view while it hears the change.
    const auto views = gVolumeViews;
    for (VolumeView* view : views) {
        if (std::find(gVolumeViews.begin(), gVolumeViews.end(), view) != gVolumeViews.end()) {
            view->followRouteDetection();
        }
    }
}

void VolumeView::followRouteDetection() { routeButton_->setRouteAlpha(gWirelessRoutesAvailable ? 1 : 0); }

void VolumeView::layoutSubviews() {
    View::layoutSubviews();
    volumeSlider_->setFrame(bounds());
    routeButton_->setFrame(bounds());
}

}  // namespace ui
