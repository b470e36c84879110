#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayView.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayViewDelegate.h"
#include "platform/av/AudioSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/VolumeView.h"

namespace {

constexpr unsigned kButtonStates[] = {ui::ControlState::Normal, ui::ControlState::Highlighted,
                                      ui::ControlState::Selected};

void setImageForStates(ui::Button& button, const std::shared_ptr<ui::Image>& image) {
    for (unsigned state : kButtonStates) button.setImage(image, state);
}

}  // namespace

QMMediaPlayerAirPlayView::QMMediaPlayerAirPlayView(const ui::Rect& frame, std::string detectedImageName,
                                                   std::string playingImageName)
    : ui::View(frame),
      detectedImageName_(std::move(detectedImageName)),
      playingImageName_(std::move(playingImageName)),
      volumeFrame_{0, 0, frame.size.width, frame.size.height} {}

QMMediaPlayerAirPlayView::~QMMediaPlayerAirPlayView() {
    if (mpButton_) mpButton_->removeObserver(alphaObservation_);
}

bool QMMediaPlayerAirPlayView::isAirPlayActive() {
    const auto outputs = av::AudioSession::sharedInstance().outputs();
    return !outputs.empty() && outputs.front() == av::AudioSession::kRouteAirPlay;
}

void QMMediaPlayerAirPlayView::enableAirplay(bool enabled) {
    if (volumeView_) volumeView_->setUserInteractionEnabled(enabled);
    if (mpButton_) mpButton_->setUserInteractionEnabled(enabled);
}

void QMMediaPlayerAirPlayView::setMPButtonImage(bool active) {
    if (!mpButton_) return;
    setImageForStates(*mpButton_, ui::Image::named(active ? playingImageName_ : detectedImageName_));
}

void QMMediaPlayerAirPlayView::layoutSubviews() {
    ui::View::layoutSubviews();
    layoutAirPlayButton();
    layoutVolumeView();
}

void QMMediaPlayerAirPlayView::layoutAirPlayButton() {
    if (!airPlayButton_) {
        airPlayButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        setImageForStates(*airPlayButton_, ui::Image::named(detectedImageName_));
    }
    airPlayButton_->setFrame(volumeFrame_);
    if (airPlayButton_->superview() != this) addSubview(airPlayButton_);
}

void QMMediaPlayerAirPlayView::layoutVolumeView() {
    if (!volumeView_) {
        volumeView_ = std::make_shared<ui::VolumeView>(volumeFrame_);
        volumeView_->setShowsVolumeSlider(false);
        volumeView_->setShowsRouteButton(true);
    } else {
        volumeView_->setFrame(volumeFrame_);
    }
    adoptRouteButton();
    // Added after the own button, so the route button takes the touches.
    if (volumeView_->superview() != this) addSubview(volumeView_);
}

// The route button is the volume view's first subview that is a button.
void QMMediaPlayerAirPlayView::adoptRouteButton() {
    if (mpButton_) return;
    for (const auto& subview : volumeView_->subviews()) {
        auto button = std::dynamic_pointer_cast<ui::RouteButton>(subview);
        if (!button) continue;
        mpButton_ = button;
        mpButton_->setFrame(volumeFrame_);
        alphaObservation_ = mpButton_->addObserver(this, "alpha", foundation::KeyValueObservable::New,
                                                   [this](const foundation::KeyValueChange& change) {
                                                       if (const auto* alpha = std::any_cast<double>(&change.newValue))
                                                           routeButtonAlphaDidChange(*alpha);
                                                   });
        return;
    }
}

void QMMediaPlayerAirPlayView::routeButtonAlphaDidChange(double alpha) {
    auto delegate = delegate_.lock();
    if (static_cast<int>(alpha) == 1) {
        if (delegate) {
            setAirPlayButtonImage(ui::Image::named(detectedImageName_));
            delegate->didBrowserAvailableAirplayDevices(true);
        }
        setMPButtonImage(isAirPlayActive());
        enableAirplay(true);
    } else if (delegate) {
        setAirPlayButtonImage(QMMediaPlayerUtilities::imageWithColor(ui::Color::clearColor()));
        delegate->didBrowserAvailableAirplayDevices(false);
    }
}

void QMMediaPlayerAirPlayView::setAirPlayButtonImage(const std::shared_ptr<ui::Image>& image) {
    if (airPlayButton_) setImageForStates(*airPlayButton_, image);
}
