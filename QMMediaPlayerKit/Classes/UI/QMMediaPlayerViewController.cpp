#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataFetcher.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaViewControllerDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/ConstraintMaker.h"

namespace {

constexpr const char* kDelayedStart = "delayStartToPlayFromDuration:";

bool isLiveKind(QMMediaStreamType type) { return type == QMMediaStreamTypeLive || type == QMMediaStreamTypeStation; }

std::string positionKey(double position) { return std::to_string(position); }

}  // namespace

QMMediaPlayerViewController::QMMediaPlayerViewController() = default;

QMMediaPlayerViewController::~QMMediaPlayerViewController() {
    foundation::RunLoop::main().cancelAll(this);
    if (metadataFetcher_) metadataFetcher_->cancelTask();
    if (mediaPlayer_) mediaPlayer_->invalidate();
}

void QMMediaPlayerViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::blackColor());
    displayView_ = ui::make<QMMediaPlayerView>(view()->bounds());
    displayView_->setBackgroundColor(ui::Color::blackColor());
    auto& display = *displayView_;
    view()->addSubview(displayView_);
    auto root = view();
    display.makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(root); });
}

// ---- starting

void QMMediaPlayerViewController::startToPlay(const std::shared_ptr<QMMediaPlayRequest>& request, double fromDuration) {
    if (request) playRequest_ = request;
    auto& loop = foundation::RunLoop::main();
    foundation::PerformKey key{this, kDelayedStart, positionKey(fromDuration)};
    loop.cancel(key);
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    loop.performAfter(key, isShouldDelayToPlay_ ? kStartDelay : 0, [weak, fromDuration] {
        if (auto self = std::dynamic_pointer_cast<QMMediaPlayerViewController>(weak.lock()))
            self->delayStartToPlayFromDuration(fromDuration);
    });
    isShouldDelayToPlay_ = true;
}

void QMMediaPlayerViewController::delayStartToPlayFromDuration(double position) {
    if (invalidate_) return;
    if (mediaPlayer_) mediaPlayer_->invalidate();
    mediaPlayer_.reset();
    // This player plays through the engine; AirPlay has no route here.
    if (auto host = delegate()) host->mediaPlayerViewControllerDidChangeAirPlayState(*this, 1);
    auto provider = QMZentoRVNStreamProviderImplementation::provider();
    if (loadOptions_) provider->setLoadOptions(*loadOptions_);
    mediaPlayer_ = QMMediaPlayer::create(provider);
    mediaPlayer_->setDelegate(std::shared_ptr<QMMediaPlayerDelegate>(shared_from_this(), this));
    loadViewIfNeeded();
    displayView_->setPlayer(mediaPlayer_);
    currentMediaPlayerState_ = QMMediaPlayerStateIdle;
    isManMadePause_ = false;
    coveredByAdditionView_ = false;
    if (!playRequest_) return;
    if (playRequest_->identifier.empty()) {
        handleWithErrorState(kErrorNoIdentifier);
        return;
    }
    fetchStreamItem(mediaPlayer_, position);
}

void QMMediaPlayerViewController::fetchStreamItem(const std::shared_ptr<QMMediaPlayer>& player, double position) {
    if (!metadataFetcher_) metadataFetcher_ = std::make_shared<QMMediaStreamSchedulingMetadataFetcher>();
    std::optional<net::HttpParameters> authInfo;
    if (playRequest_->uid) authInfo = net::HttpParameters{{"uid", *playRequest_->uid}};
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::weak_ptr<QMMediaPlayer> weakPlayer = player;
    // The answer arrives on the transfer thread; the player object lives on the main loop.
    metadataFetcher_->fetchStreamSchedulingMetadataWithID(
        playRequest_->identifier, playRequest_->type, authInfo,
        [weak, weakPlayer, position](const std::optional<net::Error>& error,
                                     const std::shared_ptr<QMMediaStreamSchedulingMetadata>& metadata) {
            foundation::RunLoop::main().post([weak, weakPlayer, position, error, metadata] {
                auto self = std::dynamic_pointer_cast<QMMediaPlayerViewController>(weak.lock());
                auto player = weakPlayer.lock();
                if (self && player && player == self->mediaPlayer_)
                    self->didFetchStreamItem(player, position, error, metadata);
            });
        });
}

void QMMediaPlayerViewController::didFetchStreamItem(const std::shared_ptr<QMMediaPlayer>& player, double position,
                                                     const std::optional<net::Error>& error,
                                                     const std::shared_ptr<QMMediaStreamSchedulingMetadata>& metadata) {
    if (!metadata) {
        handleWithErrorState(error ? error->code : 0);
        return;
    }
    metadata->setResourceID(playRequest_->identifier);
    metadata->setResourceName(playRequest_->resourceName);
    metadata->setEpisodeid(playRequest_->episodeid);
    metadata->setChannelEname(playRequest_->channelEname);
    metadata->setType(playRequest_->type);
    if (metadata->status != QMMediaStreamSchedulingMetadata::kStatusAvailable) {
        handleWithErrorState(static_cast<long>(metadata->status));
        return;
    }
    currentStreamItem_ = chooseStreamItem(*metadata);
    if (!currentStreamItem_ || !currentStreamItem_->preferredSchedulingStreamURL) {
        handleWithErrorState(kErrorNoPlayableStream);
        return;
    }
    player->prepareToStream(currentStreamItem_, position, playRequest_->uid.value_or(""));
    if (player == mediaPlayer_ && player->videoPlayer()) displayView_->prepareToDisplay();
}

std::shared_ptr<QMMediaPlayerItem> QMMediaPlayerViewController::chooseStreamItem(
    const QMMediaStreamSchedulingMetadata& metadata) {
    const auto& candidates = metadata.availableQualifiedStreamItems();
    if (!candidates || candidates->empty()) return nullptr;
    int kind = isLiveKind(metadata.type()) ? 1 : 0;
    std::optional<std::string> preferred;
    if (isLiveKind(metadata.type()) || metadata.type() == QMMediaStreamTypeVOD)
        preferred = QMMediaPlayerPreferredQualityName(kind);
    for (const auto& item : *candidates)
        if (preferred && item->qualityName == *preferred) return item;
    std::shared_ptr<QMMediaPlayerItem> chosen;
    for (const auto& item : *candidates) {
        const char* fallback = isLiveKind(item->type)               ? "flv_1000"
                               : item->type == QMMediaStreamTypeVOD ? "mp4_800"
                                                                    : nullptr;
        if (fallback && item->qualityName == fallback) {
            chosen = item;
            break;
        }
    }
    if (!chosen) chosen = candidates->front();
    QMMediaPlayerSetPreferredQualityName(chosen->qualityName, metadata.type() == QMMediaStreamTypeVOD ? 0 : 1);
    return chosen;
}

void QMMediaPlayerViewController::handleWithErrorState(long identifier) {
    currentMediaPlayerState_ = QMMediaPlayerStateFailed;
    lastErrorIdentifier_ = identifier;
    if (mediaPlayer_) mediaPlayer_->setCurrentPlayState(QMMediaPlayerStateFailed);
}

// ---- stopping

void QMMediaPlayerViewController::stop() {
    foundation::RunLoop::main().cancel(foundation::PerformKey{this, kDelayedStart, std::nullopt});
    if (metadataFetcher_) metadataFetcher_->cancelTask();
    if (mediaPlayer_) mediaPlayer_->invalidate();
    mediaPlayer_.reset();
}

void QMMediaPlayerViewController::invalidate() {
    invalidate_ = true;
    stop();
}

// ---- playing and pausing

void QMMediaPlayerViewController::play() {
    isManMadePause_ = false;
    if (mediaPlayer_) mediaPlayer_->play();
}

void QMMediaPlayerViewController::pause() {
    isManMadePause_ = true;
    if (mediaPlayer_) mediaPlayer_->pause();
}

double QMMediaPlayerViewController::currentPlaybackTime() const {
    return mediaPlayer_ ? mediaPlayer_->currentPlaybackTime() : 0;
}

void QMMediaPlayerViewController::pauseByAdditionView() {
    coveredByAdditionView_ = true;
    if (mediaPlayer_) mediaPlayer_->pause();
}

void QMMediaPlayerViewController::playByAdditionView() {
    coveredByAdditionView_ = false;
    if (mediaPlayer_ && !isManMadePause_) mediaPlayer_->play();
}

// ---- player object events

void QMMediaPlayerViewController::onMainFor(QMMediaPlayer& player,
                                            std::function<void(QMMediaPlayerViewController&)> work) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    std::weak_ptr<QMMediaPlayer> sender = player.weak_from_this();
    foundation::RunLoop::main().post([weak, sender, work = std::move(work)] {
        auto self = std::dynamic_pointer_cast<QMMediaPlayerViewController>(weak.lock());
        auto current = sender.lock();
        // A report of a player object this page has let go of changes nothing.
        if (self && current && self->mediaPlayer_ == current) work(*self);
    });
}

void QMMediaPlayerViewController::willPlayMediaItem(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    onMainFor(player, [](QMMediaPlayerViewController& self) {
        if (self.isManMadePause_ || self.coveredByAdditionView_) return;
        if (self.invalidate_) {
            self.mediaPlayer_->invalidate();
            self.mediaPlayer_.reset();
            return;
        }
        self.mediaPlayer_->play();
    });
}

void QMMediaPlayerViewController::didChangeStateFrom(QMMediaPlayer& player, QMMediaPlayerState, QMMediaPlayerState to) {
    onMainFor(player, [to](QMMediaPlayerViewController& self) { self.currentMediaPlayerState_ = to; });
}

void QMMediaPlayerViewController::didBecomeInvalidWithError(QMMediaPlayer& player, const net::Error& error) {
    long code = error.code;
    onMainFor(player, [code](QMMediaPlayerViewController& self) { self.handleWithErrorState(code); });
}

void QMMediaPlayerViewController::didVideoPlayToEnd(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>&) {
    onMainFor(player, [](QMMediaPlayerViewController& self) { self.currentMediaPlayerState_ = kStateEnded; });
}
