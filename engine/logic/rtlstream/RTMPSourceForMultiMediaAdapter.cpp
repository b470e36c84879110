#include "engine/logic/rtlstream/RTMPSourceForMultiMediaAdapter.h"

#include "engine/core/media/lib/FlvTagHeaders.h"

using core::media::lib::FlvAudioTagHeader;
using core::media::lib::FlvVideoTagHeader;

namespace logic::rtlstream {
namespace {

constexpr uint32_t kVideoIndex = 0;
constexpr uint32_t kAudioIndex = 1;

bool IsVideoHeader(const uint8_t* data, size_t length) {
    return FlvVideoTagHeader::IsAvcSequenceHeader(data, length) ||
           (length >= 1 && (data[0] >> 4) == FlvVideoTagHeader::kInfoFrame);
}

}  // namespace

RTMPSourceForMultiMediaAdapter::RTMPSourceForMultiMediaAdapter()
    : lifeToken_(std::make_shared<RTMPSourceForMultiMediaAdapter*>(this)) {}

RTMPSourceForMultiMediaAdapter::~RTMPSourceForMultiMediaAdapter() = default;

void RTMPSourceForMultiMediaAdapter::AddOutput(base::Media* output) {
    uint32_t flags = 0;
    SendPreamble(output, flags);
    outputs_.emplace(output, flags);
}

void RTMPSourceForMultiMediaAdapter::RemoveOutput(base::Media* output) { outputs_.erase(output); }

std::function<void()> RTMPSourceForMultiMediaAdapter::MakeRemoveCallback(base::Media* output) {
    std::weak_ptr<RTMPSourceForMultiMediaAdapter*> token = lifeToken_;
    return [token, output] {
        if (auto adapter = token.lock()) (*adapter)->RemoveOutput(output);
    };
}

void RTMPSourceForMultiMediaAdapter::setChannels(uint32_t count, const uint32_t* ids) {
    base::Media::setChannels(count, ids);
    for (auto& [output, flags] : outputs_) {
        output->setChannels(count, ids);
        flags |= kChannelsGiven;
    }
}

void RTMPSourceForMultiMediaAdapter::updateMeta(const uint8_t* data, size_t length) {
    Keep(metadata_, data, length, 0);
    for (auto& [output, flags] : outputs_) {
        GiveChannels(output);
        output->updateMeta(data, length);
        flags |= kMetadataGiven;
    }
}

void RTMPSourceForMultiMediaAdapter::pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                                                 int32_t subStream) {
    if (CheckChannelIndex(index) && length >= 1) {
        const uint32_t id = ChannelIds()[index];
        if (IsVideoId(id) && IsVideoHeader(data, length)) Keep(videoHeader_, data, length, kVideoHeaderGiven);
        if (IsAudioId(id) && FlvAudioTagHeader::IsAacSequenceHeader(data, length))
            Keep(audioHeader_, data, length, kAudioHeaderGiven);
    }
    // Each output applies its own index check, so a bad index still passes.
    for (auto& [output, flags] : outputs_) {
        if ((flags & kPrimed) == 0) {
            SendHeaders(output, flags, timestamp);
            flags |= kPrimed;
        }
        output->pushPayload(data, length, index, timestamp, subStream);
    }
}

void RTMPSourceForMultiMediaAdapter::onQualityWarning(const base::QualityWarning* warning) {
    for (auto& entry : outputs_) entry.first->onQualityWarning(warning);
}

void RTMPSourceForMultiMediaAdapter::stop() {
    // An output may take itself out while it stops.
    auto outputs = outputs_;
    for (auto& entry : outputs) entry.first->stop();
}

void RTMPSourceForMultiMediaAdapter::SendPreamble(base::Media* output, uint32_t& flags) {
    if (!ChannelIds().empty() && (flags & kChannelsGiven) == 0) {
        GiveChannels(output);
        flags |= kChannelsGiven;
    }
    if (metadata_ && (flags & kMetadataGiven) == 0) {
        GiveChannels(output);
        output->updateMeta(metadata_->data(), metadata_->size());
        flags |= kMetadataGiven;
    }
}

void RTMPSourceForMultiMediaAdapter::SendHeaders(base::Media* output, uint32_t& flags, uint32_t timestamp) {
    SendPreamble(output, flags);
    if (audioHeader_ && (flags & kAudioHeaderGiven) == 0) {
        output->pushPayload(audioHeader_->data(), audioHeader_->size(), kAudioIndex, timestamp, -1);
        flags |= kAudioHeaderGiven;
    }
    if (videoHeader_ && (flags & kVideoHeaderGiven) == 0) {
        output->pushPayload(videoHeader_->data(), videoHeader_->size(), kVideoIndex, timestamp, -1);
        flags |= kVideoHeaderGiven;
    }
}

void RTMPSourceForMultiMediaAdapter::Keep(base::SharedPayloadBuffer& copy, const uint8_t* data, size_t length,
                                          uint32_t givenFlag) {
    base::SharedPayloadBuffer fresh = assignPayLoadBuf();
    fresh->assign(data, data + length);
    copy = std::move(fresh);
    // The frame itself reaches every output next; it is not replayed.
    for (auto& entry : outputs_) entry.second |= givenFlag;
}

void RTMPSourceForMultiMediaAdapter::GiveChannels(base::Media* output) {
    const auto& ids = ChannelIds();
    output->setChannels(static_cast<uint32_t>(ids.size()), ids.data());
}

}  // namespace logic::rtlstream
