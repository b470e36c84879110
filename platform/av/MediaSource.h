#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/av/LoadOptions.h"
#include "platform/av/MediaError.h"
#include "platform/av/VideoFrame.h"

namespace av {

class DecodedPicture;

// Reads and decodes one URL on its own thread: opens it, reads the stream
// information, then keeps packets read ahead of the play position and
// decodes video just ahead of it. Audio is decoded and counted, not played.
// Every blocking FFmpeg call is bounded by a time-out and by stop(). The
// decoding runs in the decoder module (MediaDecoder.h), loaded by the first
// source.
class MediaSource {
public:
    struct Info {
        double duration = 0;  // seconds; infinite for a stream without end
        int width = 0;        // 0 without video
        int height = 0;
        bool hasVideo = false;
        bool hasAudio = false;
    };
    // What the reader has reached, read under one lock.
    struct Progress {
        double bufferedStart = 0;
        double bufferedEnd = 0;  // seconds of media read so far from bufferedStart
        bool endOfStream = false;
        std::optional<MediaError> readError;  // the stream broke off
        uint64_t seekDone = 0;                // id of the last finished seek
        int64_t videoFramesDecoded = 0;
        int64_t audioSamplesDecoded = 0;
    };
    // Both run on the reader thread; keep them short (post to the main loop).
    struct Callbacks {
        std::function<void(const Info&)> ready;
        std::function<void(const MediaError&)> failed;  // could not open
        std::function<void()> progressed;               // Progress changed
    };

    MediaSource(std::string url, LoadOptions options, Callbacks callbacks);
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Starts the reader; the callbacks run from then on, so the owner calls
    // it once whatever they reach is in place.
    void start();

    // The play position, so the reader knows how far ahead to work.
    void setPlayhead(double seconds);
    // Moves reading to exactly this position; Progress::seekDone becomes id
    // once the first picture at or after it is decoded (or the stream ends).
    void seek(double seconds, uint64_t id);
    Progress progress() const;
    // The last decoded picture at or before the position, or the first one
    // when all lie after it; null when none.
    std::shared_ptr<const DecodedPicture> pictureAt(double seconds);
    // Ends the reader and waits for it; any pending read is interrupted.
    void stop();

    // The state the reader thread shares with the owner
    // (MediaSourceReader.h).
    struct Reader;

private:
    void run();

    std::string url_;
    LoadOptions options_;
    Callbacks callbacks_;
    std::shared_ptr<Reader> reader_;
    std::thread thread_;
};

// A decoded picture kept in the decoder's own format; RGBA is made on demand,
// once, so frames nobody looks at cost no conversion. The decoder module
// makes them.
class DecodedPicture {
public:
    virtual ~DecodedPicture() = default;
    double time() const { return time_; }
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual const VideoFrame& rgba() const = 0;

protected:
    explicit DecodedPicture(double time) : time_(time) {}

private:
    double time_;
};

}  // namespace av
