#include "apps/wnapp/PlayerChangeWalk.h"

#include <cstring>
#include <iostream>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaQualityPickerView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"

namespace {

// Seconds between two looks at the page.
constexpr double kChangePollInterval = 0.1;
// Played this far on a new item, the page counts as playing it.
constexpr double kPlayedSeconds = 0.5;
constexpr const char* kErrorCodePrefix = "错误码：";

double now() { return foundation::Clock::wallSeconds(); }

}  // namespace

PlayerChangeWalk::PlayerChangeWalk(std::shared_ptr<QMMediaPlayerViewController> page, Steps steps, double timeout,
                                   std::function<void()> done)
    : page_(std::move(page)), steps_(steps), timeout_(timeout), done_(std::move(done)) {}

PlayerChangeWalk::~PlayerChangeWalk() {
    if (timer_) foundation::RunLoop::main().cancel(timer_);
}

void PlayerChangeWalk::start() {
    startedAt_ = now();
    timer_ = foundation::RunLoop::main().every(kChangePollInterval, [this] { step(); });
}

void PlayerChangeWalk::step() {
    if (now() - startedAt_ > timeout_) {
        for (const auto& action : waiting_) std::cout << action.name << ": failed (timed out)" << std::endl;
        waiting_.clear();
        finish();
        return;
    }
    endWaitingActions();
    if (picked_ < steps_.switches) {
        if (now() >= nextPickAt_) {
            pickOtherQuality();
            nextPickAt_ = now() + kPickInterval;
        }
        return;
    }
    if (!waiting_.empty()) return;
    if (steps_.timeShiftSeconds > 0 && !shifted_) {
        if (liveBarWaitEnds_ == 0) liveBarWaitEnds_ = now() + kLiveBarWait;
        if (liveBarIsOn() || now() >= liveBarWaitEnds_) dragLiveBarBack();
        return;
    }
    finish();
}

// The quality button opens the picker; the first row that is not the
// current quality takes the tap.
void PlayerChangeWalk::pickOtherQuality() {
    ++picked_;
    const std::string name = "switch " + std::to_string(picked_);
    qualityButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    auto picker = page_->qualityPickerView();
    const auto& items = picker ? picker->qualifiedItems() : std::vector<std::shared_ptr<QMMediaPlayerItem>>{};
    for (size_t row = 0; row < items.size(); ++row) {
        if (items[row] == page_->currentStreamItem()) continue;
        if (waiting_.empty()) itemBefore_ = page_->mediaPlayer() ? page_->mediaPlayer()->currentPlayerItem() : nullptr;
        picker->tableView()->tapRowAtIndexPath(
            ui::IndexPath::forRow(int(row), QMMediaQualityPickerView::kQualitySection));
        waiting_.push_back({name, true});
        return;
    }
    std::cout << name << ": failed (no other quality to pick)" << std::endl;
}

bool PlayerChangeWalk::liveBarIsOn() const {
    const auto& bar = *page_->mediaPlayerControlBar()->timeShiftProgressScubber();
    return !bar.isHidden() && bar.isEnabled();
}

// Moves the live bar's knob back by the seconds and lets go of it.
void PlayerChangeWalk::dragLiveBarBack() {
    shifted_ = true;
    auto& panel = *page_->mediaPlayerControlBar();
    auto& bar = *panel.timeShiftProgressScubber();
    const double window = panel.totalTime();
    if (!liveBarIsOn()) {
        std::cout << "time shift: failed (the live bar is off)" << std::endl;
        return;
    }
    if (!(window > steps_.timeShiftSeconds)) {
        std::cout << "time shift: failed (the live bar does not reach " << steps_.timeShiftSeconds << " s back)"
                  << std::endl;
        return;
    }
    itemBefore_ = page_->mediaPlayer() ? page_->mediaPlayer()->currentPlayerItem() : nullptr;
    bar.setValue(1 - steps_.timeShiftSeconds / window);
    bar.sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    bar.sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    waiting_.push_back({"time shift", false});
}

bool PlayerChangeWalk::endWaitingActions() {
    if (waiting_.empty()) return false;
    if (auto error = page_->playErrorView(); error && error->superview() && !error->isHidden()) {
        std::string code = error->errorCodeLabel()->text();
        if (code.rfind(kErrorCodePrefix, 0) == 0) code.erase(0, std::strlen(kErrorCodePrefix));
        for (const auto& action : waiting_) std::cout << action.name << ": failed (" << code << ")" << std::endl;
        waiting_.clear();
        return true;
    }
    auto player = page_->mediaPlayer();
    auto item = player ? player->currentPlayerItem() : nullptr;
    const bool playsAnew = item && item != itemBefore_ &&
                           page_->currentMediaPlayerState() == QMMediaPlayerStatePlaying &&
                           page_->currentPlaybackTime() > kPlayedSeconds;
    if (!playsAnew) return false;
    for (const auto& action : waiting_)
        std::cout << action.name << ": playing" << (action.switchesQuality ? " " + qualityShown() : "") << std::endl;
    waiting_.clear();
    return true;
}

// The quality button's title, and what plays when the two differ.
std::string PlayerChangeWalk::qualityShown() const {
    const std::string label = qualityButton()->currentTitle();
    auto played = page_->mediaPlayer()->currentStreamItem();
    const auto title =
        played ? QMMediaPlayerUtilities::humanReadableTitleWithQualityName(played->qualityName()) : std::nullopt;
    if (title && *title != label) return label + " (but the player plays " + *title + ")";
    return label;
}

// The HD page keeps its quality button in the playback panel, the compact
// one in the caption panel.
std::shared_ptr<ui::Button> PlayerChangeWalk::qualityButton() const {
    if (page_->appearenceStyle() == 1) return page_->mediaPlayerControlBar()->streamListHDButton();
    return page_->mediaPlayerNavigationBar()->streamListButton();
}

void PlayerChangeWalk::finish() {
    foundation::RunLoop::main().cancel(timer_);
    timer_ = 0;
    if (auto done = std::move(done_)) done();
}
