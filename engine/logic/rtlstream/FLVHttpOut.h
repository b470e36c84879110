#pragma once
#include <cstdint>

#include "engine/core/media/Media.h"
#include "engine/core/media/lib/FlvMuxer.h"
#include "engine/logic/rtlstream/HttpPDOut.h"

namespace logic::rtlstream {

// A real-time stream as one endless FLV answer: the RTMP message bodies go
// out unchanged as FLV tags after a file header and the metadata tag.
class FLVHttpOut : public HttpPDOut, public base::Media {
public:
    FLVHttpOut() : muxer_(this) {}

    virtual void onMetadata(const uint8_t* data, size_t length);
    virtual void onFrame(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp);

    using base::Media::updateMeta;
    void updateMeta(const uint8_t* data, size_t length) override { onMetadata(data, length); }
    using base::Media::pushPayload;
    void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                     int32_t /*subStream*/) override {
        onFrame(data, length, index, timestamp);
    }
    void stop() override { Finish(); }

private:
    bool PassesKeyFrameWait(const uint8_t* data, size_t length);

    core::media::lib::FlvMuxer muxer_;
    bool keyFrameSeen_ = false;
};

}  // namespace logic::rtlstream
