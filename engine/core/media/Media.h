#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/media/MediaPayloadBuffer.h"

// The sink keeps the namespace of the channel layer that implements its
// outputs; it lives in core so that the transports below the channels (the
// RTMP source, RTMFP sessions) can feed it.
namespace logic::base {

// A frame-loss notice of a real-time source: loss starts (kind 1) or ends
// (kind 0) at timestamp, on one track or on all (-1).
struct QualityWarning {
    int32_t channel = -1;
    int32_t kind = 0;
    uint32_t timestamp = 0;  // milliseconds of the source
};

// The sink of a real-time stream source: its track layout, its metadata and
// its frames. Track ids below 64 are video, 64..127 audio. The base keeps the
// layout, checks track numbers and hands out pooled payload buffers.
class Media {
public:
    Media() = default;
    virtual ~Media();
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    static bool IsVideoId(uint32_t id) { return id < 64; }
    static bool IsAudioId(uint32_t id) { return id >= 64 && id < 128; }
    // "video", "audio", "control", "unknown" or "other".
    static const char* LabelOf(uint32_t id);

    virtual bool isSubStreamSupported() const { return false; }
    virtual bool isMultiThreaded() const { return false; }
    // True makes the source copy each frame into a buffer of assignPayLoadBuf
    // and hand it over with the buffer overload of pushPayload.
    virtual bool isPayloadBufAccepted() const { return false; }
    virtual uint32_t getChannelCount() const { return static_cast<uint32_t>(ids_.size()); }
    // 0 for an index at or above the count.
    virtual uint32_t getChannelId(uint32_t index) const { return index < ids_.size() ? ids_[index] : 0; }
    virtual void setChannels(uint32_t count, const uint32_t* ids);
    virtual void setSubStreamCnt(uint32_t count);
    // The description of one track (its codec configuration bytes).
    virtual void updateMeta(uint32_t index, const uint8_t* data, size_t length);
    // The stream metadata (the AMF0 value of "onMetaData").
    virtual void updateMeta(const uint8_t* data, size_t length);
    virtual SharedPayloadBuffer assignPayLoadBuf();
    virtual void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp, int32_t subStream);
    virtual void pushPayload(const SharedPayloadBuffer& buffer, uint32_t index, uint32_t timestamp, int32_t subStream);
    virtual void onQualityWarning(const QualityWarning* warning);
    virtual void onStreamNotice(int32_t value) {}
    virtual void stop() {}

protected:
    // False, logging the track-number error, for an index outside the layout.
    bool CheckChannelIndex(uint32_t index) const;
    const std::vector<uint32_t>& ChannelIds() const { return ids_; }

private:
    std::vector<uint32_t> ids_;
};

}  // namespace logic::base
