#include "platform/av/PlayerItem.h"

#include <algorithm>
#include <cmath>

#include "platform/av/MediaSource.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace av {
namespace {

constexpr double kSlack = 1e-3;       // seconds treated as "at" a position
constexpr double kKeepUpAhead = 1.0;  // media ahead of the position that counts as likely to keep up

}  // namespace

std::shared_ptr<PlayerItem> PlayerItem::playerItemWithURL(const std::string& url, LoadOptions options) {
    std::shared_ptr<PlayerItem> item(new PlayerItem(url, options));
    item->start();
    return item;
}

PlayerItem::PlayerItem(std::string url, LoadOptions options)
    : url_(std::move(url)), options_(options), asset_(std::make_shared<Asset>(url_)) {}

PlayerItem::~PlayerItem() {
    if (source_) source_->stop();
}

void PlayerItem::start() { startSource(); }

void PlayerItem::startSource() {
    MediaSource::Callbacks callbacks;
    callbacks.ready = [this](const MediaSource::Info& info) {
        std::vector<std::string> tracks;
        if (info.hasVideo) tracks.push_back("video");
        if (info.hasAudio) tracks.push_back("audio");
        postToMain(
            [info, tracks](PlayerItem& item) { item.becomeReady(info.duration, info.width, info.height, tracks); });
    };
    callbacks.failed = [this](const MediaError& error) { postToMain([error](PlayerItem& item) { item.fail(error); }); };
    // Many reports between two turns of the main loop make one update.
    callbacks.progressed = [this] {
        if (updatePosted_.exchange(true)) return;
        postToMain([](PlayerItem& item) {
            item.updatePosted_ = false;
            item.update();
        });
    };
    // The reader's first report may run on the main loop before this
    // returns, and it reads source_.
    source_ = std::make_unique<MediaSource>(url_, options_, std::move(callbacks));
    source_->start();
}

void PlayerItem::stopReading() {
    if (readingStopped_ || !source_) return;
    update();
    anchor_ = position();
    anchorClock_ = foundation::Clock::nowSeconds();
    readingStopped_ = true;
    source_->stop();
    // The picture it stands at is the last one decoded by then.
    if (status_ == ItemStatusReadyToPlay)
        if (auto picture = source_->pictureAt(anchor_)) picture_ = std::move(picture);
    if (seekCompletion_) finishSeek(false);
}

void PlayerItem::resumeReading() {
    if (!readingStopped_) return;
    readingStopped_ = false;
    // A live window has moved on meanwhile: the new reader starts in the
    // current one, and the clock with it.
    const bool knownLength = duration_.isNumeric();
    if (!knownLength) anchor_ = 0;
    anchorClock_ = foundation::Clock::nowSeconds();
    stalled_ = finished_ = endOfStream_ = false;
    readError_.reset();
    bufferedStart_ = bufferedEnd_ = anchor_;
    startSource();
    if (knownLength && anchor_ > 0) {
        // Times count once the new reader stands where the old one stood.
        seekCompletion_ = [](bool) {};
        source_->seek(anchor_, ++seekId_);
    }
    updateBuffering(anchor_);
}

// Runs on the reader thread; the item may be gone by the time work runs.
void PlayerItem::postToMain(std::function<void(PlayerItem&)> work) {
    std::weak_ptr<PlayerItem> weak = weak_from_this();
    foundation::RunLoop::main().post([weak, work = std::move(work)] {
        if (auto item = weak.lock()) work(*item);
    });
}

void PlayerItem::becomeReady(double duration, int width, int height, std::vector<std::string> tracks) {
    asset_->duration_ = std::isinf(duration) ? MediaTime::indefinite() : MediaTime::fromSeconds(duration);
    setIfChanged(duration_, asset_->duration_, "duration");
    setIfChanged(presentationSize_, ui::Size{double(width), double(height)}, "presentationSize");
    setIfChanged(tracks_, std::move(tracks), "tracks");
    anchorClock_ = foundation::Clock::nowSeconds();
    setIfChanged(status_, int(ItemStatusReadyToPlay), "status");
    update();
}

void PlayerItem::fail(const MediaError& error) {
    error_ = error;
    setIfChanged(status_, int(ItemStatusFailed), "status");
}

MediaTime PlayerItem::currentTime() const {
    return status_ == ItemStatusReadyToPlay ? MediaTime::fromSeconds(position()) : MediaTime::zero();
}

double PlayerItem::position() const {
    if (rate_ == 0 || stalled_ || finished_ || seekCompletion_ || readingStopped_) return anchor_;
    const double moved = anchor_ + (foundation::Clock::nowSeconds() - anchorClock_) * rate_;
    return std::clamp(moved, bufferedStart_, std::max(bufferedEnd_, anchor_));
}

void PlayerItem::setRate(double rate) {
    anchor_ = position();
    anchorClock_ = foundation::Clock::nowSeconds();
    rate_ = rate;
    if (rate != 0 && finished_ && !endOfStream_ && !readError_) finished_ = false;
}

void PlayerItem::seek(double seconds, std::function<void(bool)> completion) {
    if (seekCompletion_) finishSeek(false);  // a newer seek replaces a pending one
    if (status_ != ItemStatusReadyToPlay || readingStopped_) {
        if (completion) foundation::RunLoop::main().post([completion] { completion(false); });
        return;
    }
    anchor_ = std::max(0.0, seconds);
    anchorClock_ = foundation::Clock::nowSeconds();
    stalled_ = finished_ = false;
    endOfStream_ = false;
    readError_.reset();
    bufferedStart_ = bufferedEnd_ = anchor_;
    seekCompletion_ = completion ? std::move(completion) : [](bool) {};
    source_->seek(anchor_, ++seekId_);
}

void PlayerItem::finishSeek(bool finished) {
    auto completion = std::move(seekCompletion_);
    seekCompletion_ = nullptr;
    anchorClock_ = foundation::Clock::nowSeconds();
    completion(finished);
}

void PlayerItem::update() {
    if (status_ != ItemStatusReadyToPlay || !source_ || readingStopped_) return;
    const MediaSource::Progress progress = source_->progress();
    if (seekCompletion_ && progress.seekDone != seekId_) return;  // the reader still holds the old position
    bufferedStart_ = progress.bufferedStart;
    bufferedEnd_ = progress.bufferedEnd;
    endOfStream_ = progress.endOfStream;
    readError_ = progress.readError;
    if (seekCompletion_) finishSeek(true);
    const double now = position();
    updatePlayback(now);
    updateBuffering(position());
    source_->setPlayhead(position());
    if (auto picture = source_->pictureAt(position())) picture_ = std::move(picture);
    // Some streams tell their size only with their first picture.
    if (picture_ && presentationSize_.width == 0)
        setIfChanged(presentationSize_, ui::Size{double(picture_->width()), double(picture_->height())},
                     "presentationSize");
}

void PlayerItem::updatePlayback(double now) {
    if (rate_ == 0 || finished_) return;
    const bool atEnd = now >= bufferedEnd_ - kSlack;
    if (atEnd && endOfStream_) {
        stopAt(now);
        foundation::NotificationCenter::defaultCenter().post(kDidPlayToEndTimeNotification, this);
        if (endHandler_) endHandler_();
    } else if (atEnd && readError_) {
        // What was read before the break still plays; the failure shows at its end.
        stopAt(now);
        error_ = readError_;
        foundation::NotificationCenter::defaultCenter().post(kFailedToPlayToEndTimeNotification, this,
                                                             {{kFailedToPlayToEndTimeErrorKey, *readError_}});
        if (endHandler_) endHandler_();
    } else if (atEnd && !stalled_) {
        anchor_ = now;
        stalled_ = true;
    } else if (stalled_ && (bufferedEnd_ - anchor_ >= kKeepUpAhead || endOfStream_ || readError_)) {
        // Nothing more is coming after an end or a break: play out what is there.
        stalled_ = false;
        anchorClock_ = foundation::Clock::nowSeconds();
    }
}

void PlayerItem::stopAt(double position) {
    anchor_ = position;
    finished_ = true;
    stalled_ = false;
}

void PlayerItem::updateBuffering(double now) {
    const double ahead = bufferedEnd_ - now;
    setIfChanged(loadedRanges_, std::vector<TimeRange>{{bufferedStart_, bufferedEnd_ - bufferedStart_}},
                 "loadedTimeRanges");
    setIfChanged(bufferEmpty_, !endOfStream_ && ahead <= kSlack, "playbackBufferEmpty");
    setIfChanged(likelyToKeepUp_, endOfStream_ || (!readError_ && ahead >= kKeepUpAhead), "playbackLikelyToKeepUp");
    setIfChanged(bufferFull_, endOfStream_, "playbackBufferFull");
}

VideoFrame PlayerItem::currentFrame() const {
    // The reader may have decoded the picture for now since the last update.
    if (source_ && status_ == ItemStatusReadyToPlay && !readingStopped_)
        if (auto picture = source_->pictureAt(position())) picture_ = std::move(picture);
    return picture_ ? picture_->rgba() : VideoFrame{};
}

int64_t PlayerItem::decodedVideoFrames() const { return source_ ? source_->progress().videoFramesDecoded : 0; }

int64_t PlayerItem::decodedAudioSamples() const { return source_ ? source_->progress().audioSamplesDecoded : 0; }

std::any PlayerItem::valueForKey(const std::string& key) const {
    if (key == "status") return status_;
    if (key == "duration") return duration_;
    if (key == "presentationSize") return presentationSize_;
    if (key == "tracks") return tracks_;
    if (key == "loadedTimeRanges") return loadedRanges_;
    if (key == "playbackBufferEmpty") return bufferEmpty_;
    if (key == "playbackLikelyToKeepUp") return likelyToKeepUp_;
    if (key == "playbackBufferFull") return bufferFull_;
    return {};
}

}  // namespace av
