#pragma once
#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/av/Asset.h"
#include "platform/av/LoadOptions.h"
#include "platform/av/MediaError.h"
#include "platform/av/MediaTime.h"
#include "platform/av/VideoFrame.h"
#include "platform/foundation/KeyValueObservable.h"
#include "platform/ui/Geometry.h"

namespace av {

class DecodedPicture;
class MediaSource;

// The values of PlayerItem::status.
enum ItemStatus : int { ItemStatusUnknown = 0, ItemStatusReadyToPlay = 1, ItemStatusFailed = 2 };

// One piece of media a Player plays: a file path or URL (http, HLS, the
// engine's local address). It starts reading at creation, off the main
// thread; its observable values change on the main run loop only:
//   "status", "duration", "presentationSize", "tracks", "loadedTimeRanges",
//   "playbackBufferEmpty", "playbackLikelyToKeepUp", "playbackBufferFull".
// Its end and a failure to reach the end are posted to the default
// notification centre with the item as object.
class PlayerItem : public foundation::KeyValueObservable, public std::enable_shared_from_this<PlayerItem> {
public:
    static constexpr const char* kDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";
    static constexpr const char* kFailedToPlayToEndTimeNotification = "AVPlayerItemFailedToPlayToEndTimeNotification";
    // userInfo key of the failure notification; the value is a MediaError.
    static constexpr const char* kFailedToPlayToEndTimeErrorKey = "AVPlayerItemFailedToPlayToEndTimeErrorKey";

    static std::shared_ptr<PlayerItem> playerItemWithURL(const std::string& url, LoadOptions options = {});
    ~PlayerItem() override;

    const std::string& url() const { return url_; }
    std::shared_ptr<const Asset> asset() const { return asset_; }
    int status() const { return status_; }
    // Why the item failed to open or, later, to play on; empty otherwise.
    const std::optional<MediaError>& error() const { return error_; }
    // Indefinite until known and for a stream without end.
    MediaTime duration() const { return duration_; }
    MediaTime currentTime() const;
    bool playbackBufferEmpty() const { return bufferEmpty_; }
    bool playbackLikelyToKeepUp() const { return likelyToKeepUp_; }
    // The reader has read to the end of the stream and holds it all.
    bool playbackBufferFull() const { return bufferFull_; }
    const std::vector<TimeRange>& loadedTimeRanges() const { return loadedRanges_; }
    // The video's size in pixels; zero without video.
    ui::Size presentationSize() const { return presentationSize_; }
    // Media types of the streams it plays: "video", "audio".
    const std::vector<std::string>& tracks() const { return tracks_; }

    // The picture for the current time, converted on first use; empty
    // before the first picture.
    VideoFrame currentFrame() const;
    // Decoding counters; audio is decoded and counted, never played.
    int64_t decodedVideoFrames() const;
    int64_t decodedAudioSamples() const;

    std::any valueForKey(const std::string& key) const override;

    // Ends reading for now: the reader stops, a read under way included, and
    // the item asks its URL for nothing more (a live playlist is not
    // reloaded); it stands at the picture it shows, its status and values as
    // they are. Main loop only.
    void stopReading();
    // Reads again after stopReading(): a stream of known length from where
    // it stood, a live one from its current live window.
    void resumeReading();
    bool isReading() const { return !readingStopped_; }

    // Lets a test give the item a duration other than its asset's.
    void setDurationForTesting(MediaTime duration) { setIfChanged(duration_, duration, "duration"); }

private:
    friend class Player;
    PlayerItem(std::string url, LoadOptions options);
    void start();
    // A new reader for the URL; the old one must have stopped.
    void startSource();

    // Player side, main loop only.
    void setRate(double rate);
    void seek(double seconds, std::function<void(bool)> completion);
    void setEndHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }
    // Brings time, buffering and the shown picture up to the reader's state.
    void update();

    void postToMain(std::function<void(PlayerItem&)> work);
    void becomeReady(double duration, int width, int height, std::vector<std::string> tracks);
    void fail(const MediaError& error);
    double position() const;
    void updatePlayback(double now);
    void updateBuffering(double now);
    void stopAt(double position);
    void finishSeek(bool finished);
    template <typename T>
    void setIfChanged(T& field, T value, const char* key) {
        if (!(field == value)) setObserved(field, std::move(value), key);
    }

    const std::string url_;
    const LoadOptions options_;
    const std::shared_ptr<Asset> asset_;
    std::unique_ptr<MediaSource> source_;
    std::atomic<bool> updatePosted_{false};
    bool readingStopped_ = false;

    int status_ = ItemStatusUnknown;
    std::optional<MediaError> error_;
    MediaTime duration_ = MediaTime::indefinite();
    ui::Size presentationSize_;
    std::vector<std::string> tracks_;
    bool bufferEmpty_ = true;
    bool likelyToKeepUp_ = false;
    bool bufferFull_ = false;
    std::vector<TimeRange> loadedRanges_;

    // The play clock: position = anchor + (clock - anchorClock) * rate while
    // running, held at the anchor while stalled, seeking or stopped.
    double rate_ = 0;
    double anchor_ = 0;
    double anchorClock_ = 0;
    bool stalled_ = false;
    bool finished_ = false;  // reached the end or broke off there
    double bufferedStart_ = 0;
    double bufferedEnd_ = 0;
    bool endOfStream_ = false;
    std::optional<MediaError> readError_;

    uint64_t seekId_ = 0;
    std::function<void(bool)> seekCompletion_;
    std::function<void()> endHandler_;
    mutable std::shared_ptr<const DecodedPicture> picture_;
};

}  // namespace av
