// The way from an embedding page's start to a player object that has been
// handed a stream: the start delay, the provider, the mobile-network rule,
// the stream information, the quality choice and the one error entry; also
// stop and pause, the server clock and the engine diagnostics.
#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMDefaultStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayRequest.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerProbe.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerUtilities.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataFetcher.h"
#include "QMMediaPlayerKit/Classes/Core/QMZentoRVNStreamProviderImplementation.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaEpisodePickerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaIndicatorView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerAirPlayBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerBackGroundView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerButton.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerCaptionControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMaskView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerMessageLayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerPlaybackControlPanel.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/av/AudioSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpSession.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ConstraintMaker.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TableView.h"

namespace {

constexpr const char* kDelayedStart = "delayStartToPlayFromDuration:";

bool isOnMobileNetwork(int status) { return status == static_cast<int>(net::NetworkStatus::ReachableViaWWAN); }

bool isLiveKind(QMMediaStreamType type) { return type == QMMediaStreamTypeLive || type == QMMediaStreamTypeStation; }

// Delayed starts are matched by their position, as the number they carry.
std::string positionKey(double position) { return std::to_string(position); }

std::string describe(const std::shared_ptr<QMMediaPlayRequest>& request) {
    return request ? request->description() : "(null)";
}

void fill(const std::shared_ptr<ui::View>& view, const std::shared_ptr<ui::View>& over) {
    view->makeConstraints([&](ui::ConstraintMaker& make) { make.edges().equalTo(over); });
}

}  // namespace

// ---- scheduling a start

void QMMediaPlayerViewController::startToPlay(const std::shared_ptr<QMMediaPlayRequest>& request, double fromDuration) {
    isAirPlayReceviedPlayToEnd_ = false;
    if (request) {
        playRequest_ = request;
        if (episodePickerView_ && !episodePickerView_->isHidden()) {
            episodePickerView_->setStreamID(request->identifier);
            episodePickerView_->tableView()->reloadData();
        }
        if (mediaPlayerNavigationBar_) mediaPlayerNavigationBar_->titleLabel()->setText(request->resourceName);
    }
    auto& loop = foundation::RunLoop::main();
    foundation::PerformKey key{this, kDelayedStart, positionKey(fromDuration)};
    loop.cancel(key);
    loop.performAfter(key, isShouldDelayToPlay_ ? kStartDelay : 0, [weak = weakSelf(), fromDuration] {
        if (auto self = weak.lock()) self->delayStartToPlayFromDuration(fromDuration);
    });
    isShouldDelayToPlay_ = true;
}

// ---- the scheduled start

void QMMediaPlayerViewController::delayStartToPlayFromDuration(double position) {
    loadViewIfNeeded();
    if (mediaPlayer_) mediaPlayer_->invalidate();
    mediaPlayer_.reset();
    QM_LOG_INFO("Recieved " + describe(playRequest_));

    std::shared_ptr<QMAbstractMediaStreamProvider> provider;
    const bool airPlay = isAirPlayActive();
    if (airPlay) {
        notify(QMMediaViewControllerDelegate::Callback::DidChangeAirPlayState,
               &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidChangeAirPlayState, 0L);
        QM_LOG_INFO("Play " + describe(playRequest_) + " on AirPlay devices (Apple TV)");
        provider = QMDefaultStreamProviderImplementation::provider();
    } else {
        notify(QMMediaViewControllerDelegate::Callback::DidChangeAirPlayState,
               &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidChangeAirPlayState, 1L);
        provider = QMZentoRVNStreamProviderImplementation::provider();
    }
    if (loadOptions_) provider->setLoadOptions(*loadOptions_);
    mediaPlayer_ = QMMediaPlayer::create(provider);
    mediaPlayer_->setDelegate(std::shared_ptr<QMMediaPlayerDelegate>(shared_from_this(), this));
    mediaPlayer_->setDisplayView(mediaPlayerView_);
    mediaPlayer_->setTimeDifference(timeDifference_);

    onMain([airPlay](QMMediaPlayerViewController& self) {
        if (airPlay)
            self.showAirPlayBackGroundView();
        else
            self.dismissAirPlayBackGroundView();
    });

    mediaStreamSchedulingMetadata_.reset();
    resetSubViewStatus();
    currentMediaPlayerState_ = QMMediaPlayerStateIdle;
    showLoadingBackGroundView(appearenceStyle_);

    const bool onMobileNetwork = isOnMobileNetwork(networkStatus_);
    if (onMobileNetwork && !isIgnoreWWAN_) {
        foundation::RunLoop::main().after(kWWANWarningDelay, [weak = weakSelf()] {
            if (auto self = weak.lock()) self->showPlayerwwanWarningView();
        });
        return;
    }
    if (onMobileNetwork && isIgnoreWWAN_ && !isClickOnIgnorWWAN_) showTipsViewWithText(kWWANTipText);
    isClickOnIgnorWWAN_ = false;

    if (!playRequest_) {
        if (networkStatus_ == static_cast<int>(net::NetworkStatus::NotReachable))
            handleWithErrorState(kErrorNotReachable,
                                 net::Error{kErrorDomain, kErrorNotReachable, {{"reason", kNotConnectedReason}}});
        return;
    }
    submitLoadEvents(playRequest_);
    setIdleTimerDisabled(true);
    mediaPlayerControlBar_->setIsLiveModel(isLiveKind(playRequest_->type));
    mediaPlayerControlBar_->setNeedsUpdateConstraints();
    if (!playRequest_->identifier.empty()) {
        fetchStreamItemWithRequest(playRequest_, position);
        return;
    }
    handleWithErrorState(kErrorNoIdentifier);
    QMMediaPlayerAnalyticsEventReporter::submitRequestUrlErrorEvent("resourceIDNotProvider", "10");
}

void QMMediaPlayerViewController::submitLoadEvents(const std::shared_ptr<QMMediaPlayRequest>& request) {
    QMMediaPlayerAnalyticsEventReporter::recordCancelPlayEventStartTime();
    QMMediaPlayerAnalyticsEventReporter::submitLoadToPlayEvent(request);
    if (request->type == QMMediaStreamTypeVOD) QMMediaPlayerAnalyticsEventReporter::submitLoadToVodPlayEvent(request);
    if (request->type == QMMediaStreamTypeLive) QMMediaPlayerAnalyticsEventReporter::submitLoadToLivePlayEvent(request);
    if (request->type == QMMediaStreamTypeStation)
        QMMediaPlayerAnalyticsEventReporter::submitLoadToStationPlayEvent(request);
}

void QMMediaPlayerViewController::setIdleTimerDisabled(bool disabled) {
    ui::Application::shared().setIdleTimerDisabled(disabled);
}

// ---- the stream information

void QMMediaPlayerViewController::fetchStreamItemWithRequest(const std::shared_ptr<QMMediaPlayRequest>& request,
                                                             double position) {
    if (!metadataFetcher_) metadataFetcher_ = std::make_shared<QMMediaStreamSchedulingMetadataFetcher>();
    std::optional<net::HttpParameters> authInfo;
    if (request->uid) authInfo = net::HttpParameters{{"uid", *request->uid}};
    std::weak_ptr<QMMediaPlayer> weakPlayer = mediaPlayer_;
    // The answer arrives on the transfer thread; the player object lives on
    // the main loop, and only the start that asked may use the answer.
    metadataFetcher_->fetchStreamSchedulingMetadataWithID(
        request->identifier, request->type, authInfo,
        [weak = weakSelf(), weakPlayer, position](const std::optional<net::Error>& error,
                                                  const std::shared_ptr<QMMediaStreamSchedulingMetadata>& metadata) {
            foundation::RunLoop::main().post([weak, weakPlayer, position, error, metadata] {
                auto self = weak.lock();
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
        handleWithErrorState(error ? error->code : 0, error);
        return;
    }
    metadata->setResourceID(playRequest_->identifier);
    metadata->setResourceName(playRequest_->resourceName);
    metadata->setEpisodeid(playRequest_->episodeid);
    metadata->setChannelEname(playRequest_->channelEname);
    metadata->setType(playRequest_->type);
    mediaStreamSchedulingMetadata_ = metadata;
    if (metadata->status != QMMediaStreamSchedulingMetadata::kStatusAvailable) {
        handleWithErrorState(static_cast<long>(metadata->status), error);
        QMMediaPlayerAnalyticsEventReporter::submitRequestUrlErrorEvent("webapi_bussiness_err",
                                                                        std::to_string(metadata->status));
        return;
    }
    currentStreamItem_ = startToFetchCurrentStreamItemWith(*metadata);
    onMain([item = currentStreamItem_](QMMediaPlayerViewController& self) {
        const double serverNow = foundation::Date::now().secondsSince1970 - self.timeDifference_;
        if (item && item->type() == QMMediaStreamTypeLive && item->liveStartTime() &&
            item->liveStartTime()->secondsSince1970 < serverNow) {
            self.mediaPlayerControlBar_->setIsSupportTimeShift(true);
            self.mediaPlayerControlBar_->setNeedsUpdateConstraints();
        }
        self.updateStreamListButtonTitleWith(item);
    });
    if (currentStreamItem_ && currentStreamItem_->preferredSchedulingStreamURL()) {
        if (loadingBackGroundView_) loadingBackGroundView_->updateTipsLabelTitle(kBufferingTipText);
        player->prepareToStream(currentStreamItem_, position, playRequest_->uid.value_or(""));
        return;
    }
    handleWithErrorState(kErrorNoPlayableStream, error);
    QMMediaPlayerAnalyticsEventReporter::submitRequestUrlErrorEvent("webapi_bussiness_err", "33");
}

// ---- the quality choice

std::shared_ptr<QMMediaPlayerItem> QMMediaPlayerViewController::startToFetchCurrentStreamItemWith(
    const QMMediaStreamSchedulingMetadata& metadata) {
    const auto& candidates = metadata.availableQualifiedStreamItems();
    if (!candidates || candidates->empty()) return nullptr;
    std::optional<std::string> preferred;
    if (isLiveKind(metadata.type())) preferred = QMMediaPlayerPreferredQualityName(1);
    if (metadata.type() == QMMediaStreamTypeVOD) preferred = QMMediaPlayerPreferredQualityName(0);
    for (const auto& item : *candidates)
        if (preferred && item->qualityName() == *preferred) return item;
    std::shared_ptr<QMMediaPlayerItem> chosen;
    for (const auto& item : *candidates) {
        const char* fallback = isLiveKind(item->type())               ? "flv_1000"
                               : item->type() == QMMediaStreamTypeVOD ? "mp4_800"
                                                                      : nullptr;
        if (fallback && item->qualityName() == fallback) {
            chosen = item;
            break;
        }
    }
    if (!chosen) chosen = candidates->front();
    QMMediaPlayerSetPreferredQualityName(chosen->qualityName(), metadata.type() == QMMediaStreamTypeVOD ? 0 : 1);
    return chosen;
}

void QMMediaPlayerViewController::updateStreamListButtonTitleWith(const std::shared_ptr<QMMediaPlayerItem>& item) {
    std::shared_ptr<ui::Button> button =
        isHD() ? std::static_pointer_cast<ui::Button>(mediaPlayerControlBar_->streamListHDButton())
               : std::static_pointer_cast<ui::Button>(mediaPlayerNavigationBar_->streamListButton());
    if (!button) return;
    const auto& candidates =
        mediaStreamSchedulingMetadata_ ? mediaStreamSchedulingMetadata_->availableQualifiedStreamItems() : std::nullopt;
    if (!candidates || candidates->empty()) {
        button->setHidden(true);
        return;
    }
    button->setHidden(false);
    if (isHD())
        mediaPlayerControlBar_->setNeedsUpdateConstraints();
    else
        mediaPlayerNavigationBar_->setNeedsUpdateConstraints();
    if (!item) return;
    const auto preferred = QMMediaPlayerPreferredQualityName(isLiveKind(item->type()) ? 1 : 0);
    if (!preferred) return;
    for (const auto& candidate : *candidates) {
        if (candidate->qualityName() != *preferred) continue;
        if (auto title = QMMediaPlayerUtilities::humanReadableTitleWithQualityName(*preferred))
            button->setTitle(*title);
        return;
    }
}

// ---- the error entry

void QMMediaPlayerViewController::handleWithErrorState(long identifier, const std::optional<net::Error>& error) {
    currentMediaPlayerState_ = QMMediaPlayerStateFailed;
    lastErrorIdentifier_ = identifier;
    if (mediaPlayer_) mediaPlayer_->setCurrentPlayState(QMMediaPlayerStateFailed);
    if (playRequest_) {
        fetchRVNInfoWithContactNumber("");
        QM_LOG(QMMediaPlayerLogLevelError,
               "An error (" + std::to_string(identifier) + ") occurred while playing stream " + describe(playRequest_) +
                   " reason:" + QMMediaPlayerUtilities::localizedDetailMessages(identifier) +
                   ", error details: " + (error ? error->description() : "(null)"));
    }
    onMain([identifier](QMMediaPlayerViewController& self) {
        self.activityIndicatorView_->stopAnimating();
        self.showPlayerErrorView();
        self.playErrorView_->showWithQMMediaPlayerErrorIdentifier(identifier);
        if (identifier == kErrorOffline)
            self.notify(QMMediaViewControllerDelegate::Callback::DidBecomeErrorStare,
                        &QMMediaViewControllerDelegate::mediaPlayerViewControllerDidBecomeErrorStare);
    });
}

// ---- the reset of each start

void QMMediaPlayerViewController::resetSubViewStatus() {
    if (playErrorView_) playErrorView_->removeFromSuperview();
    playErrorView_.reset();
    if (wwanWarningView_) wwanWarningView_->removeFromSuperview();
    wwanWarningView_.reset();
    playFirstFrame_ = false;
    isOnTimeShiftModel_ = false;
    isManMadePause_ = false;
    isAddtionView_ = false;
    isAlreadySubmitBuffering_ = false;
    bufferingNumbers_ = 0;
    maxBufferingNumbers_ = 1;
    activityIndicatorView_->stopAnimating();

    auto& caption = *mediaPlayerNavigationBar_;
    if (auto button = caption.streamListButton()) {
        button->setTitle(kDefaultQualityTitle);
        button->setHidden(true);
    }
    caption.bufferButton()->setHidden(true);
    caption.setNeedsUpdateConstraints();

    auto& panel = *mediaPlayerControlBar_;
    if (isHD() && panel.streamListHDButton()) panel.streamListHDButton()->setTitle(kDefaultQualityTitle);
    panel.playOrPauseButton()->setEnabled(false);
    panel.playOrPauseButton()->setSelected(false);
    for (const auto& scrubber :
         {panel.progressScubber(), panel.availableProgressScubber(), panel.timeShiftProgressScubber()}) {
        scrubber->setEnabled(false);
        scrubber->setValue(0);
    }
    panel.setSeekTime(0);
    panel.setTimeshiftPosition(0);
    for (const auto& label : {panel.startTimeLabel(), panel.totalDurationLabel(), panel.timeShiftStartTimeLabel(),
                              panel.timeShiftTotalTimeLabel()})
        label->setText("00:00");
    panel.setIsSupportTimeShift(false);

    timeshiftTipsButton_->setHidden(true);
    if (isHD()) {
        if (auto backToLive = caption.backToLiveButton()) {
            backToLive->setHidden(true);
            caption.setNeedsUpdateConstraints();
        }
    } else {
        revertTimeShiftButton_->setHidden(true);
    }
    if (maskView_) maskView_->removeFromSuperview();
    maskView_.reset();
}

// ---- overlays of the road

void QMMediaPlayerViewController::showLoadingBackGroundView(int style) {
    if (loadingBackGroundView_) {
        loadingBackGroundView_->updateTipsLabelTitle(QMMediaPlayerBackGroundView::kConnectingText);
        return;
    }
    loadingBackGroundView_ = std::make_shared<QMMediaPlayerBackGroundView>(style);
    mediaPlayerView_->addSubview(loadingBackGroundView_);
    fill(loadingBackGroundView_, mediaPlayerView_);
}

void QMMediaPlayerViewController::dismissLoadingBackGroundView() {
    if (loadingBackGroundView_) loadingBackGroundView_->removeFromSuperview();
    loadingBackGroundView_.reset();
}

void QMMediaPlayerViewController::showPlayerErrorView() {
    if (playErrorView_) return;
    if (wwanWarningView_) wwanWarningView_->removeFromSuperview();
    wwanWarningView_.reset();
    playErrorView_ = std::make_shared<QMMediaPlayerMessageLayerView>();
    playErrorView_->setDelegate(std::shared_ptr<QMMediaPlayerErrorViewDelegate>(shared_from_this(), this));
    mediaPlayerView_->addSubview(playErrorView_);
    fill(playErrorView_, mediaPlayerView_);
}

void QMMediaPlayerViewController::dismissPlayErrorView() {
    onMain([](QMMediaPlayerViewController& self) {
        if (self.playErrorView_) self.playErrorView_->removeFromSuperview();
        self.playErrorView_.reset();
    });
}

void QMMediaPlayerViewController::showAirPlayBackGroundView() {
    if (!airPlayBackGroundView_) airPlayBackGroundView_ = std::make_shared<QMMediaPlayerAirPlayBackGroundView>();
    if (airPlayBackGroundView_->superview() == mediaPlayerView_.get()) return;
    mediaPlayerView_->addSubview(airPlayBackGroundView_);
    fill(airPlayBackGroundView_, mediaPlayerView_);
}

void QMMediaPlayerViewController::dismissAirPlayBackGroundView() {
    onMain([](QMMediaPlayerViewController& self) {
        if (self.airPlayBackGroundView_) self.airPlayBackGroundView_->removeFromSuperview();
    });
}

// ---- stopping, playing and pausing

void QMMediaPlayerViewController::stop() {
    foundation::RunLoop::main().cancel(foundation::PerformKey{this, kDelayedStart, std::nullopt});
    dismissLoadingBackGroundView();
    if (maskView_) maskView_->removeFromSuperview();
    maskView_.reset();
    if (metadataFetcher_) metadataFetcher_->cancelTask();
    if (mediaPlayer_) mediaPlayer_->invalidate();
    mediaPlayer_.reset();
    setIdleTimerDisabled(false);
}

void QMMediaPlayerViewController::invalidate() {
    invalidate_ = true;
    stop();
}

void QMMediaPlayerViewController::play() {
    if (isOnMobileNetwork(networkStatus_) && !isIgnoreWWAN_) return;
    if (isManMadePause_ || isAddtionView_) return;
    if (mediaPlayer_) mediaPlayer_->play();
}

void QMMediaPlayerViewController::pause() {
    if (mediaPlayer_) mediaPlayer_->pause();
}

void QMMediaPlayerViewController::pauseByAdditionView() {
    isAddtionView_ = true;
    if (mediaPlayer_) mediaPlayer_->pause();
}

void QMMediaPlayerViewController::playByAdditionView() {
    if (isOnMobileNetwork(networkStatus_) && !isIgnoreWWAN_) return;
    isAddtionView_ = false;
    if (mediaPlayer_ && !isManMadePause_) mediaPlayer_->play();
}

double QMMediaPlayerViewController::currentPlaybackTime() const {
    return mediaPlayer_ ? mediaPlayer_->currentPlaybackTime() : 0;
}

// ---- the server clock

void QMMediaPlayerViewController::fetchTimeDifferent() {
    timeDifference_ = 0;
    const std::string url = net::ServiceHosts::shared().get(net::ServiceHost::StreamScheduling) + kServerTimePath;
    QMMediaPlayerProbe(url, kProbeTimeout, [weak = weakSelf()](const net::HttpResult& result) {
        if (result.error || result.response.statusCode != 200) return;
        const auto body = nlohmann::json::parse(result.response.body, nullptr, false);
        if (!body.is_object()) return;
        auto stime = body.find("stime");
        if (stime == body.end() || !stime->is_number() || stime->get<double>() == 0) return;
        const double serverSeconds = stime->get<double>();
        foundation::RunLoop::main().post([weak, serverSeconds] {
            auto self = weak.lock();
            if (!self) return;
            self->timeDifference_ = foundation::Date::now().secondsSince1970 - serverSeconds;
            if (self->mediaPlayer_) self->mediaPlayer_->setTimeDifference(self->timeDifference_);
        });
    });
}

// ---- engine diagnostics

void QMMediaPlayerViewController::fetchRVNInfoWithContactNumber(const std::string& contactNumber) {
    queue_->async([contactNumber] {
        const auto answer = QMMediaPlayerInfrastructureContext::supportUrlWithContactNumber(contactNumber);
        if (!answer) return;
        const auto parsed = nlohmann::json::parse(*answer, nullptr, false);
        if (!parsed.is_object() || !parsed.contains("errorCode")) return;
        const auto& code = parsed["errorCode"];
        const std::string codeText = code.is_string() ? code.get<std::string>() : code.dump();
        if (codeText != "0") return;
        const auto& number = parsed.contains("serviceNumber") ? parsed["serviceNumber"] : nlohmann::json();
        const std::string serviceNumber = number.is_string() ? number.get<std::string>() : number.dump();
        QM_LOG_INFO("obtain RVN service code : " + serviceNumber + ", contact identifier: " + contactNumber);
        auto& defaults = foundation::UserDefaults::standard();
        defaults.setString(serviceNumber, kRVNInfoKey);
        defaults.synchronize();
    });
}

void QMMediaPlayerViewController::fetchCDNInfo() {
    queue_->async([weak = weakSelf()] {
        const std::string url = QMMediaPlayerInfrastructureContext::stateUrl();
        if (url.empty()) return;
        QMMediaPlayerProbe(url, kProbeTimeout, [weak](const net::HttpResult& result) {
            if (result.error || result.response.statusCode != 200) return;
            const auto body = nlohmann::json::parse(result.response.body, nullptr, false);
            QM_LOG_INFO("obtain CDN info: " + (body.is_discarded() ? std::string("(null)") : body.dump()));
            if (!body.is_object() || !body.contains("data") || !body["data"].is_object()) return;
            foundation::RunLoop::main().post([weak, data = body["data"].dump()] {
                if (auto self = weak.lock()) self->schedulingResult_ = data;
            });
        });
    });
}

// ---- AirPlay

bool QMMediaPlayerViewController::isAirPlayActive() const {
    const auto outputs = av::AudioSession::sharedInstance().outputs();
    const bool active = !outputs.empty() && outputs.front() == av::AudioSession::kRouteAirPlay;
    QM_LOG_INFO(active ? "Current device detected an active AirPlay devices"
                       : "Current device can not find any available AirPlay devices");
    return active;
}
