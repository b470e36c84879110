#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/media/Media.h"

namespace protocoltest {

// A media sink that records what an RTMP source hands it.
class RecordingMedia : public logic::base::Media {
public:
    struct Frame {
        uint32_t index = 0;  // 0 video, 1 audio
        uint32_t timestamp = 0;
        int32_t subStream = -1;
        std::vector<uint8_t> bytes;
    };

    bool isSubStreamSupported() const override { return subStreams; }
    bool isPayloadBufAccepted() const override { return takesBuffers; }
    void setSubStreamCnt(uint32_t count) override { subStreamCounts.push_back(count); }
    void updateMeta(const uint8_t* data, size_t length) override {
        metadata.emplace_back(data, data + length);
        events.push_back("meta");
    }
    void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override {
        frames.push_back({index, timestamp, subStream, std::vector<uint8_t>(data, data + length)});
        events.push_back(index == 0 ? "video" : "audio");
        if (onFrame) onFrame();
    }
    void pushPayload(const logic::base::SharedPayloadBuffer& buffer, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override {
        keptBuffers.push_back(buffer);
        pushPayload(buffer->data(), buffer->size(), index, timestamp, subStream);
    }

    bool subStreams = false;
    bool takesBuffers = false;
    std::function<void()> onFrame;
    std::vector<std::vector<uint8_t>> metadata;
    std::vector<Frame> frames;
    std::vector<std::string> events;
    std::vector<uint32_t> subStreamCounts;
    std::vector<logic::base::SharedPayloadBuffer> keptBuffers;
};

}  // namespace protocoltest
