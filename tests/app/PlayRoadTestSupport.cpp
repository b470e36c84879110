#include "tests/app/PlayRoadTestSupport.h"

#include <algorithm>
#include <memory>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayer.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerOverlayView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerView.h"
#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/av/Asset.h"
#include "platform/av/PlayerItem.h"
#include "platform/av/PlayerLayer.h"

namespace apptest {

namespace {

std::shared_ptr<av::PlayerItem> playRoadItem(const QMMediaPlayerViewController& player) {
    auto object = player.mediaPlayer();
    return object ? object->currentPlayerItem() : nullptr;
}

}  // namespace

bool startPlayerKit(const std::string& logFolder) {
    auto configuration = std::make_shared<QMMediaPlayerConfiguration>();
    configuration->appIdentifier = "3015";
    configuration->designatedLocalHLSServerPort = "0";
    configuration->useDistributionNetworkingApi = true;
    configuration->logMessageFileDirectoryPath = logFolder + "/";
    QMMediaPlayerInfrastructureContext::registerApplicationWithConfiguration(configuration);
    return QMMediaPlayerInfrastructureContext::isCloudServiceReady();
}

void givePatience(QMMediaPlayerViewController& player) {
    av::LoadOptions options;
    options.openTimeout = options.readTimeout = 60;
    options.forwardBuffer = 100;
    player.setLoadOptions(options);
}

bool bufferedToEnd(const QMMediaPlayerViewController& player) {
    auto item = playRoadItem(player);
    return item && item->playbackBufferFull();
}

int64_t decodedVideoFrames(const QMMediaPlayerViewController& player) {
    auto item = playRoadItem(player);
    return item ? item->decodedVideoFrames() : 0;
}

std::string itemUrl(const QMMediaPlayerViewController& player) {
    auto item = playRoadItem(player);
    return item && item->asset() ? item->asset()->url() : std::string();
}

double pictureTime(QMMediaPlayerViewController& player) {
    auto frame = player.displayView()->videoLayerView().playerLayer().currentFrame();
    return frame.empty() ? -1 : frame.time;
}

double litShare(QMMediaPlayerViewController& player) {
    auto frame = player.displayView()->videoLayerView().playerLayer().currentFrame();
    if (frame.empty()) return 0;
    size_t lit = 0, pixels = frame.rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i)
        lit += std::max({frame.rgba[4 * i], frame.rgba[4 * i + 1], frame.rgba[4 * i + 2]}) > 32;
    return static_cast<double>(lit) / static_cast<double>(pixels);
}

}  // namespace apptest
