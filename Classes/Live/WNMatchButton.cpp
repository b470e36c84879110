#include "Classes/Live/WNMatchButton.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "analytics/WNAnalyticsService.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

using ui::ControlState::Highlighted;
using ui::ControlState::Normal;
using ui::ControlState::Selected;

namespace {

constexpr double kTitleFontSize = 12;
constexpr double kCornerRadius = 4;
constexpr double kTitleLeftInset = 10;

}  // namespace

WNMatchButton::WNMatchButton() {
    setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Center);
    setAdjustsImageWhenHighlighted(false);
    setAdjustsImageWhenDisabled(false);
    titleLabel()->setFont(ui::Font::systemFont(kTitleFontSize));
    layer().setCornerRadius(kCornerRadius);
    layer().setMasksToBounds(false);
    addTarget(
        this, [](ui::Control& sender) { static_cast<WNMatchButton&>(sender).subscrbeAction(); },
        ui::ControlEvent::TouchUpInside);
}

WNMatchButton::~WNMatchButton() { stopObserving(); }

void WNMatchButton::stopObserving() {
    if (observation_ && match_) match_->removeObserver(observation_);
    observation_ = 0;
}

void WNMatchButton::setMatch(std::shared_ptr<Match> match) {
    stopObserving();
    match_ = std::move(match);
    if (match_) {
        observation_ = match_->addObserver(
            this, "isSubscribe", foundation::KeyValueObservable::New | foundation::KeyValueObservable::Old,
            [this](const foundation::KeyValueChange& change) { subscriptionChanged(change); });
    }
    matchType_ = match_ ? static_cast<long>(match_->liveStatus()) : 0;
    setTitleEdgeInsets({0, kTitleLeftInset, 0, 0});
    updateTitle();
}

void WNMatchButton::subscriptionChanged(const foundation::KeyValueChange& change) {
    if (!change.newValue.has_value()) {
        setSelected(false);
        return;
    }
    if (!change.oldValue.has_value()) return;
    bool now = std::any_cast<bool>(change.newValue);
    if (std::any_cast<bool>(change.oldValue) != now) setSelected(now);
}

void WNMatchButton::applyLook(const char* title, bool live) {
    setTitle(title, Normal);
    setTitle(title, Selected);
    const char* image = live ? "live_ic_live" : "live_ic_end";
    std::string pressed = std::string(image) + "_press";
    setImage(ui::Image::named(image), Normal);
    setImage(ui::Image::named(pressed), Highlighted);
    setImage(ui::Image::named(pressed), Selected);
}

void WNMatchButton::updateTitle() {
    setBackgroundColor(hexColor("#ffffff"));
    layer().setBorderColor(ui::Color::lightGrayColor());
    setTitleColor(ui::Color::lightGrayColor(), Normal);
    setTitleColor(ui::Color::whiteColor(), Highlighted);
    setTitleColor(ui::Color::whiteColor(), Selected);
    switch (matchType_) {
        case Match::kNotStarted: setSelected(match_ && match_->isSubscribe()); break;
        case Match::kLive:
        case Match::kLiveAgain:
            applyLook("直播", true);
            if (isSelected()) setSelected(false);
            setBackgroundColor(hexColor("#45a0e5"));
            layer().setBorderColor(ui::Color::whiteColor());
            break;
        case Match::kEnded:
            if (match_ && match_->isHighlights() != 0)
                applyLook("集锦", true);
            else if (match_ && match_->isRecorded() != 0)
                applyLook("回放", true);
            else
                applyLook("结束", false);
            break;
        default: break;
    }
}

void WNMatchButton::applySelectedBorder() {
    layer().setBorderColor(isSelected() ? ui::Color::whiteColor() : ui::Color::lightGrayColor());
    setBackgroundColor(hexColor(isSelected() ? "#00dadd" : "#ffffff"));
}

void WNMatchButton::setSelected(bool selected) {
    ui::Button::setSelected(selected);
    if (matchType_ != Match::kNotStarted) {
        applySelectedBorder();
        return;
    }
    setTitleColor(hexColor("#00dadd"), Selected);
    setImage(ui::Image::named("livehall_ic_order_press"), Highlighted);
    setImage(ui::Image::named("livehall_ic_order_press-1"), Selected);
    setTitle("已预约", Selected);
    if (selected) {
        setTitle("已预约", Normal);
    } else {
        setTitle("预约", Normal);
        setImage(ui::Image::named("livehall_ic_order"), Normal);
    }
}

void WNMatchButton::setHighlighted(bool highlighted) {
    ui::Button::setHighlighted(highlighted);
    if (highlighted) {
        layer().setBorderColor(ui::Color::whiteColor());
        setBackgroundColor(hexColor("#00dadd"));
        if (matchType_ == Match::kNotStarted) {
            setTitleColor(ui::Color::whiteColor(), Normal);
            setImage(ui::Image::named("livehall_ic_order_press"), Normal);
        }
        return;
    }
    if (matchType_ != Match::kNotStarted) {
        applySelectedBorder();
        return;
    }
    setBackgroundColor(hexColor("#ffffff"));
    layer().setBorderColor(ui::Color::lightGrayColor());
    setTitleColor(ui::Color::lightGrayColor(), Normal);
    setImage(ui::Image::named("livehall_ic_order"), Normal);
}

void WNMatchButton::subscrbeAction() {
    if (matchType_ != Match::kNotStarted || !match_) return;
    std::weak_ptr<Match> weak = match_;
    bool cancelling = match_->isSubscribe();
    auto done = [weak, cancelling](bool success) {
        if (!success) return;
        foundation::dispatchMain([weak, cancelling] {
            auto match = weak.lock();
            if (!match) return;
            if (cancelling) {
                WNUtitiesMethod::cancelMatchLocalNotification(*match);
                WNAnalyticsService::appUnsubscriptionMatchdetail(match->matchId());
            } else {
                WNUtitiesMethod::addMatchLocalNotification(*match);
                WNAnalyticsService::appSubscription(match->matchId());
            }
        });
    };
    if (cancelling)
        Match::unsubscribeToMatch(match_, done);
    else
        Match::subscribeToMatch(match_, done);
}
