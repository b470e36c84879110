#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"

#include <cstdlib>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerBigDataConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKEventDetails.h"
#include "platform/net/Reachability.h"
#include "veltra_tracker_ios/src/VLT_App.h"
#include "veltra_tracker_ios/src/VLT_VideoPlay.h"
#include "veltra_tracker_ios/src/Veltra.h"

namespace {

// The tracker's application numbers of the two applications it knows.
constexpr int32_t kApplicationHD = 28;
constexpr int32_t kApplicationPhone = 19;

// The tracker's play types and network models.
constexpr int32_t kPlayTypeVideo = 1;
constexpr int32_t kPlayTypeLive = 2;
constexpr int32_t kPlayTypeStation = 3;
constexpr int32_t kNetworkModelMobile = 2;
constexpr int32_t kNetworkModelWifi = 6;

// Whole seconds of a "%f" text; 0 when missing.
int32_t wholeSeconds(const std::optional<std::string>& text) {
    return text ? static_cast<int32_t>(std::strtod(text->c_str(), nullptr)) : 0;
}

}  // namespace

QMMediaPlayerSDKAnalyticsReporter& QMMediaPlayerSDKAnalyticsReporter::sharedReporter() {
    static QMMediaPlayerSDKAnalyticsReporter reporter;
    return reporter;
}

void QMMediaPlayerSDKAnalyticsReporter::registerWithBigDataConfiguration(
    std::shared_ptr<QMMediaPlayerBigDataConfiguration> configuration) {
    if (!configuration) return;
    {
        std::lock_guard lock(mutex_);
        configuration_ = std::move(configuration);
    }
    Veltra::sharedVeltra();
}

std::shared_ptr<QMMediaPlayerBigDataConfiguration> QMMediaPlayerSDKAnalyticsReporter::shareAppConfiguration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}

bool QMMediaPlayerSDKAnalyticsReporter::isReportingEnabled() const {
    std::lock_guard lock(mutex_);
    return configuration_ != nullptr;
}

void QMMediaPlayerSDKAnalyticsReporter::creatVideoPlay() {
    auto configuration = shareAppConfiguration();
    if (!configuration) return;
    Veltra& tracker = Veltra::sharedVeltra();
    std::shared_ptr<VLT_App> app;
    if (configuration->appName == "KorvantaHD") {
        app = tracker.getAppwithAEnum(kApplicationHD);
    } else if (configuration->appName == "Korvanta") {
        app = tracker.getAppwithAEnum(kApplicationPhone);
    } else {
        app = tracker.getAppwithStr(configuration->appName);
    }
    if (!app) return;
    if (!configuration->version.empty()) app->getVersion().setVersion(configuration->version);
    auto play = app->createVideoPlay();
    std::lock_guard lock(mutex_);
    videoPlay_ = std::move(play);
}

std::optional<std::string> QMMediaPlayerSDKAnalyticsReporter::getPlayId() const {
    std::lock_guard lock(mutex_);
    if (!videoPlay_) return std::nullopt;
    return videoPlay_->getId();
}

std::string QMMediaPlayerSDKAnalyticsReporter::getCurrentNetStatus() {
    switch (net::Reachability::reachabilityForInternetConnection()->currentReachabilityStatus()) {
        case net::NetworkStatus::ReachableViaWiFi: return "wifi";
        case net::NetworkStatus::ReachableViaWWAN: return "3g";
        default: return "none";
    }
}

void QMMediaPlayerSDKAnalyticsReporter::equipmentVideoPlay(const QMMediaPlayerSDKEventDetails& details) {
    std::lock_guard lock(mutex_);
    equipLocked(details);
}

void QMMediaPlayerSDKAnalyticsReporter::equipLocked(const QMMediaPlayerSDKEventDetails& details) {
    if (!videoPlay_) return;
    VLT_VideoPlay& play = *videoPlay_;
    if (details.type == "video") {
        play.setPlayType(kPlayTypeVideo);
        if (details.video_id) play.setVideoId(*details.video_id);
        play.setVideoLength(wholeSeconds(details.videoLength));
    } else if (details.type == "live") {
        play.setPlayType(kPlayTypeLive);
        if (details.live_id) play.setLiveId(*details.live_id);
    } else if (details.type == "station") {
        play.setPlayType(kPlayTypeStation);
        if (details.station_id) play.setStation(*details.station_id);
    }
    if (details.stream) play.setBitStream(*details.stream);
    if (details.network_type == "3g") play.setNetworkModel(kNetworkModelMobile);
    if (details.network_type == "wifi") play.setNetworkModel(kNetworkModelWifi);
}

template <class Step>
void QMMediaPlayerSDKAnalyticsReporter::report(const QMMediaPlayerSDKEventDetails& details, Step step) {
    std::shared_ptr<VLT_VideoPlay> play;
    {
        std::lock_guard lock(mutex_);
        if (!configuration_ || !videoPlay_) return;
        equipLocked(details);
        step(*videoPlay_, wholeSeconds(details.progress));
        play = videoPlay_;
    }
    Veltra::sharedVeltra().reportVplay(*play);
}

void QMMediaPlayerSDKAnalyticsReporter::reportWillInitialize(const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t) {
        play.launch();
        play.startInit();
    });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidBeginToPlayWithDetails(
    const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t) {
        play.endInit();
        play.startPlay(1);
    });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidBecomeBlockedWithDetails(
    const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t progress) {
        if (progress != 0) play.beginBuffer(progress, 1);
    });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidFinishBlockedWithDetails(
    const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t) { play.endBuffer(); });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidToggleSwitchStreamQualityWithDetails(
    const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t) { play.switchBitStreamwithStr(play.getBitStream()); });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidFireHeartbeatWithPlayDuration(
    double seconds, const QMMediaPlayerSDKEventDetails& details) {
    const auto interval = static_cast<int32_t>(seconds);
    report(details, [interval](VLT_VideoPlay& play, int32_t progress) {
        if (progress != 0 && interval != 0) play.sendHeartbeat(progress, interval);
    });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidFinishPlayWithDetails(
    const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t) { play.finish(); });
}

void QMMediaPlayerSDKAnalyticsReporter::reportPlayerDidInterruptWithDetails(
    const QMMediaPlayerSDKEventDetails& details) {
    report(details, [](VLT_VideoPlay& play, int32_t progress) {
        if (progress != 0) play.cancel(progress);
    });
}

void QMMediaPlayerSDKAnalyticsReporter::resetForTesting() {
    std::lock_guard lock(mutex_);
    configuration_.reset();
    videoPlay_.reset();
}
