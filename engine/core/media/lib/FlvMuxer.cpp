#include "engine/core/media/lib/FlvMuxer.h"

#include "engine/core/media/lib/FlvTagHeaders.h"

namespace core::media::lib {
namespace {

constexpr size_t kTagHeaderSize = 11;

void PutBigEndian(uint8_t* out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<uint8_t>(value);
}

}  // namespace

bool FlvMuxer::WriteHeader(bool hasAudio, bool hasVideo) {
    if (headerWritten_) return false;
    const uint8_t flags = static_cast<uint8_t>((hasAudio ? 4 : 0) | (hasVideo ? 1 : 0));
    const uint8_t header[9] = {'F', 'L', 'V', 1, flags, 0, 0, 0, 9};
    Put(header, sizeof(header));
    headerWritten_ = true;
    return true;
}

void FlvMuxer::WriteMetadataTag(uint32_t timestamp, const uint8_t* data, size_t length) {
    baseTimestamp_ = timestamp;
    WriteTag(kScript, 0, data, length);
    metadataWritten_ = true;
    const auto* avc = reinterpret_cast<const uint8_t*>(keptAvcSequenceHeader_.data());
    const auto* aac = reinterpret_cast<const uint8_t*>(keptAacSequenceHeader_.data());
    if (!keptAvcSequenceHeader_.empty()) WriteTag(kVideo, 0, avc, keptAvcSequenceHeader_.size());
    if (!keptAacSequenceHeader_.empty()) WriteTag(kAudio, 0, aac, keptAacSequenceHeader_.size());
    output_->pubsync();
}

void FlvMuxer::WriteVideoTag(uint32_t timestamp, const uint8_t* data, size_t length) {
    if (FlvVideoTagHeader::IsAvcSequenceHeader(data, length))
        keptAvcSequenceHeader_.assign(reinterpret_cast<const char*>(data), length);
    if (!metadataWritten_) return;
    WriteTag(kVideo, timestamp - baseTimestamp_, data, length);
    output_->pubsync();
}

void FlvMuxer::WriteAudioTag(uint32_t timestamp, const uint8_t* data, size_t length) {
    if (FlvAudioTagHeader::IsAacSequenceHeader(data, length))
        keptAacSequenceHeader_.assign(reinterpret_cast<const char*>(data), length);
    if (!metadataWritten_) return;
    WriteTag(kAudio, timestamp - baseTimestamp_, data, length);
    output_->pubsync();
}

void FlvMuxer::WriteTag(TagType type, uint32_t relativeTime, const uint8_t* data, size_t length) {
    uint8_t head[4 + kTagHeaderSize] = {};
    PutBigEndian(head, lastTagSize_, 4);
    head[4] = type;
    PutBigEndian(head + 5, static_cast<uint32_t>(length), 3);
    PutBigEndian(head + 8, relativeTime & 0xFFFFFF, 3);
    head[11] = static_cast<uint8_t>(relativeTime >> 24);
    Put(head, sizeof(head));
    Put(data, length);
    lastTagSize_ = static_cast<uint32_t>(length + kTagHeaderSize);
}

void FlvMuxer::Put(const void* data, size_t length) {
    output_->sputn(static_cast<const char*>(data), static_cast<std::streamsize>(length));
}

}  // namespace core::media::lib
