#include "platform/av/MediaSource.h"

#include <utility>

#include "platform/av/MediaDecoder.h"
#include "platform/av/MediaSourceReader.h"
#include "platform/foundation/ThreadName.h"

namespace av {

MediaSource::MediaSource(std::string url, LoadOptions options, Callbacks callbacks)
    : url_(std::move(url)), options_(options), callbacks_(std::move(callbacks)), reader_(std::make_shared<Reader>()) {}

void MediaSource::start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
}

MediaSource::~MediaSource() { stop(); }

// The first source loads the decoder module here, off the owner's thread.
void MediaSource::run() {
    foundation::nameCurrentThread("media-reader");
    std::string error;
    const MediaDecoder* decoder = MediaDecoder::load(error);
    if (!decoder) {
        callbacks_.failed({MediaError::kDomain, MediaError::CannotOpen, "the media decoder is missing: " + error});
        return;
    }
    decoder->run(*reader_, url_, options_, callbacks_);
}

void MediaSource::setPlayhead(double seconds) {
    {
        std::lock_guard lock(reader_->mutex);
        if (reader_->playhead == seconds) return;
        reader_->playhead = seconds;
    }
    reader_->wake.notify_one();
}

void MediaSource::seek(double seconds, uint64_t id) {
    {
        std::lock_guard lock(reader_->mutex);
        reader_->pendingSeek = std::make_pair(seconds, id);
        reader_->playhead = seconds;
    }
    reader_->wake.notify_one();
}

MediaSource::Progress MediaSource::progress() const {
    std::lock_guard lock(reader_->mutex);
    return reader_->progress;
}

std::shared_ptr<const DecodedPicture> MediaSource::pictureAt(double seconds) {
    std::shared_ptr<const DecodedPicture> shown;
    {
        std::lock_guard lock(reader_->mutex);
        auto& pictures = reader_->pictures;
        while (pictures.size() >= 2 && pictures[1]->time() <= seconds + kPictureTimeSlack) pictures.pop_front();
        // Before its first picture (streams whose video starts after their
        // audio, or just after a seek) the item shows that first picture.
        if (!pictures.empty()) shown = pictures.front();
    }
    reader_->wake.notify_one();
    return shown;
}

void MediaSource::stop() {
    {
        std::lock_guard lock(reader_->mutex);
        reader_->stopping = true;
    }
    reader_->cancelled = true;
    reader_->wake.notify_one();
    if (thread_.joinable()) thread_.join();
}

}  // namespace av
