#include "platform/av/Player.h"

namespace av {
namespace {

// How often a playing item's clock is checked for stalls, its end and the
// picture to show: about one video frame.
constexpr double kTickInterval = 0.04;

}  // namespace

std::shared_ptr<Player> Player::create(std::shared_ptr<PlayerItem> item) {
    std::shared_ptr<Player> player(new Player());
    if (item) player->replaceCurrentItem(std::move(item));
    return player;
}

Player::~Player() {
    stopClock();
    if (item_) {
        item_->setRate(0);
        item_->setEndHandler(nullptr);
    }
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
    if (item == item_) return;
    if (item_) {
        item_->setRate(0);
        item_->setEndHandler(nullptr);
    }
    if (item) {
        std::weak_ptr<Player> weak = weak_from_this();
        item->setEndHandler([weak] {
            if (auto player = weak.lock()) player->itemReachedEnd();
        });
        item->setRate(rate_);
    }
    setObserved(item_, std::move(item), "currentItem");
}

void Player::setRate(double rate) {
    if (item_) item_->setRate(rate);
    const bool wasRunning = rate_ != 0;
    setObserved(rate_, rate, "rate");
    if (rate != 0 && !wasRunning) startClock();
    if (rate == 0 && wasRunning) stopClock();
}

void Player::itemReachedEnd() {
    if (rate_ != 0) setRate(0);
}

MediaTime Player::currentTime() const { return item_ ? item_->currentTime() : MediaTime::zero(); }

void Player::seekToTime(MediaTime time, SeekCompletion completion) {
    if (!item_ || !time.isNumeric()) {
        if (completion) foundation::RunLoop::main().post([completion] { completion(false); });
        return;
    }
    item_->seek(time.seconds(), std::move(completion));
}

void Player::seekToTime(MediaTime time, MediaTime, MediaTime, SeekCompletion completion) {
    seekToTime(time, std::move(completion));
}

Player::ObserverToken Player::addPeriodicTimeObserver(MediaTime interval, TimeObserver observer) {
    const ObserverToken token = nextToken_++;
    PeriodicObserver& entry = observers_[token];
    entry.interval = interval.isNumeric() && interval.seconds() > 0 ? interval.seconds() : kTickInterval;
    entry.observer = std::move(observer);
    if (rate_ != 0) armObserver(token, entry);
    return token;
}

void Player::removeTimeObserver(ObserverToken token) {
    auto it = observers_.find(token);
    if (it == observers_.end()) return;
    foundation::RunLoop::main().cancel(it->second.timer);
    observers_.erase(it);
}

void Player::armObserver(ObserverToken token, PeriodicObserver& entry) {
    std::weak_ptr<Player> weak = weak_from_this();
    entry.timer = foundation::RunLoop::main().every(entry.interval, [weak, token] {
        auto player = weak.lock();
        if (!player) return;
        auto it = player->observers_.find(token);
        if (it == player->observers_.end()) return;
        TimeObserver observer = it->second.observer;  // it may remove itself
        // Bring the item up to this instant first, so the time reported is
        // the one the picture shows.
        if (player->item_) player->item_->update();
        observer(player->currentTime());
    });
}

void Player::startClock() {
    std::weak_ptr<Player> weak = weak_from_this();
    tick_ = foundation::RunLoop::main().every(kTickInterval, [weak] {
        auto player = weak.lock();
        if (player && player->item_) player->item_->update();
    });
    for (auto& [token, entry] : observers_) armObserver(token, entry);
}

void Player::stopClock() {
    auto& loop = foundation::RunLoop::main();
    loop.cancel(tick_);
    tick_ = 0;
    for (auto& [token, entry] : observers_) {
        loop.cancel(entry.timer);
        entry.timer = 0;
    }
}

void Player::setExternalPlaybackActive(bool active) {
    setObserved(externalPlaybackActive_, active, "externalPlaybackActive");
}

void Player::setError(const MediaError& error) { setObserved(error_, std::optional<MediaError>(error), "error"); }

std::any Player::valueForKey(const std::string& key) const {
    if (key == "rate") return rate_;
    if (key == "currentItem") return item_;
    if (key == "externalPlaybackActive") return externalPlaybackActive_;
    if (key == "error") return error_;
    return {};
}

}  // namespace av
