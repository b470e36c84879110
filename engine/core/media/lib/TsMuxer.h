#pragma once
#include <cstddef>
#include <cstdint>
#include <streambuf>

namespace core::media::lib {

struct AacAudioConfig;
struct VideoCodecConfig;

// Writes an MPEG transport stream of one program: PAT and PMT once, then one
// PES per frame on PID 0x100 (video) or 0x101 (audio). The program clock
// rides on the video PID, or on the audio PID when there is no video.
class TsMuxer {
public:
    static constexpr size_t kPacketSize = 188;
    static constexpr uint16_t kPmtPid = 0x1000;
    static constexpr uint16_t kVideoPid = 0x100;
    static constexpr uint16_t kAudioPid = 0x101;

    struct Frame {
        uint8_t frameType = 0;        // 1: key frame
        int32_t compositionTime = 0;  // milliseconds
        size_t size = 0;
        const uint8_t* data = nullptr;
    };

    explicit TsMuxer(std::streambuf* output) : output_(output) {}

    // Writes PAT and PMT; false, writing nothing, without a configuration or
    // with a codec that has no stream type.
    bool SetStreams(const VideoCodecConfig* video, const AacAudioConfig* audio);
    // Annex B units.
    void WriteVideoFrame(uint32_t timestamp, const Frame& frame);
    // One ADTS header and its AAC frame.
    void WriteAudioFrame(uint32_t timestamp, const Frame& frame);

    uint64_t PacketCount() const { return packetCount_; }
    uint16_t PcrPid() const { return pcrPid_; }

private:
    struct Stream {
        uint16_t pid;
        uint8_t streamId;
        uint8_t* counter;
        bool randomAccess;
        bool carriesPcr;
    };

    void WriteTables(uint8_t videoType, uint8_t audioType);
    void WritePes(const Stream& stream, uint64_t pts, uint64_t dts, const Frame& frame);
    void Emit(const uint8_t* packet);

    uint64_t packetCount_ = 0;
    int64_t audioStartTicks_ = 0;  // 90 kHz ticks added to audio times
    std::streambuf* output_;
    uint8_t audioCounter_ = 0;
    uint8_t videoCounter_ = 0;
    bool discontinuity_ = false;
    uint16_t pcrPid_ = kVideoPid;
};

// Stream type of a codec name: "avc1" 27, "mp4a" 15, "hevc" 36, else 0.
uint8_t StreamTypeOf(const char* codecName);

}  // namespace core::media::lib
