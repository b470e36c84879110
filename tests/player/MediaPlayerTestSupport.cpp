#include "tests/player/MediaPlayerTestSupport.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerItem.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerSDKAnalyticsReporter.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "tests/player/QMMediaPlayerItemTestAccess.h"

namespace playertest {

namespace {

bool makeClip(const std::filesystem::path& file, int seconds, int rate) {
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=" + std::to_string(rate) + " -t " +
        std::to_string(seconds) + " -c:v libx264 -preset ultrafast -g " + std::to_string(rate) +
        " -bf 0 -pix_fmt yuv420p -f mpegts '" + file.string() + "'";
    return testsupport::runCommand(command) == 0 && std::filesystem::exists(file);
}

}  // namespace

const PlayerClips& PlayerClips::shared() {
    static const PlayerClips clips = [] {
        static testsupport::TempDir dir;
        PlayerClips made;
        made.shortClip = dir / "short.ts";
        made.longClip = dir / "long.ts";
        made.made = makeClip(made.shortClip, 4, 10) && makeClip(made.longClip, 600, 1);
        return made;
    }();
    return clips;
}

void RecordingDelegate::didChangeStateFrom(QMMediaPlayer&, QMMediaPlayerState from, QMMediaPlayerState to) {
    std::lock_guard lock(mutex_);
    changes_.emplace_back(from, to);
}

void RecordingDelegate::didBecomeInvalidWithError(QMMediaPlayer&, const net::Error& error) {
    std::lock_guard lock(mutex_);
    errors_.push_back(error);
}

void RecordingDelegate::didArriveProgressTime(QMMediaPlayer&, double position, double) {
    std::lock_guard lock(mutex_);
    ticks_.push_back(position);
}

std::vector<std::pair<QMMediaPlayerState, QMMediaPlayerState>> RecordingDelegate::changes() const {
    std::lock_guard lock(mutex_);
    return changes_;
}

std::vector<double> RecordingDelegate::ticks() const {
    std::lock_guard lock(mutex_);
    return ticks_;
}

std::vector<net::Error> RecordingDelegate::errors() const {
    std::lock_guard lock(mutex_);
    return errors_;
}

void StubProvider::loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>&, int32_t timeshift,
                                                const std::optional<std::string>&, const Completion& completion) {
    ++loads;
    av::LoadOptions options;
    options.forwardBuffer = 100000;
    auto item = file ? av::PlayerItem::playerItemWithURL(*file, options) : nullptr;
    {
        std::lock_guard lock(mutex_);
        timeshifts.push_back(timeshift);
        lastItem = item;
    }
    completion(error, item);
}

std::shared_ptr<QMMediaPlayerItem> vodItem(const std::string& schedulingURL, const std::string& id) {
    auto item = std::make_shared<QMMediaPlayerItem>(id, QMMediaStreamTypeVOD, "mp4_800");
    Edit(*item).resource.streamName = "demo";
    item->setPreferredSchedulingStreamURL(schedulingURL);
    return item;
}

void PlayerObjectTest::SetUp() {
    ASSERT_TRUE(PlayerClips::shared().made) << "ffmpeg could not make the clips";
    foundation::Clock::useVirtual();
    foundation::RunLoop::main().resetForTesting();
}

void PlayerObjectTest::TearDown() {
    drainProcessingQueue();
    QMMediaPlayerSDKAnalyticsReporter::sharedReporter().resetForTesting();
    foundation::RunLoop::main().resetForTesting();
    foundation::Clock::useReal();
}

bool PlayerObjectTest::loadAndWait(QMMediaPlayer& player, const std::shared_ptr<QMMediaPlayerItem>& item, double from,
                                   double plays) {
    player.prepareToStream(item, from, "u1");
    // A second past what the test plays, so the clock stops short of the reader.
    const double needed = from + plays + 1;
    return testsupport::runMainUntil(
        [&] {
            auto current = player.currentPlayerItem();
            if (!current || current->status() == av::ItemStatusFailed) return current != nullptr;
            if (current->status() != av::ItemStatusReadyToPlay) return false;
            const auto& ranges = current->loadedTimeRanges();
            return current->playbackBufferFull() || (!ranges.empty() && ranges.front().end() >= needed);
        },
        kPatience);
}

void PlayerObjectTest::drainProcessingQueue() { foundation::DispatchQueue::drainForTesting(); }

}  // namespace playertest
