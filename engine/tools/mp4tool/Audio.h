#pragma once
#include <cstdint>
#include <string>

#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/Track.h"

namespace tools::mp4tool {

// Reads the AAC track of a transport stream: ADTS frames in PES packets
// become raw AAC samples with their decode times, and the first ADTS header
// gives the decoder configuration.
class Audio {
public:
    Audio();
    virtual ~Audio() = default;

    void reset();
    // Takes one TS packet's payload, [data.position, data.limit). False when
    // the packet starts a PES packet whose header is refused; `error` says why.
    bool process(ByteArray& data, bool payloadUnitStart);

    // The sampling rate of an ADTS sampling frequency index; indexes past the
    // table read as 44100 Hz.
    static int32_t rateOf(int32_t frequencyIndex);

    // A description with no stream seen yet: AAC at 44100 Hz.
    static MediaInfo defaultInfo();

    const Track& track() const { return track_; }
    // Why the last refused packet was refused.
    const std::string& error() const { return error_; }

private:
    bool readPesHeader(ByteArray& data);
    void readHeaderByte(uint8_t b);
    void beginFrame();
    void readFrameData(ByteArray& data);
    void buildConfig();

    int32_t state_ = 0;          // ADTS parse state: 0-6 header bytes, 7 frame data
    bool ptsPending_ = false;    // `pesTime_` not yet applied to a frame
    int64_t currentTime_ = 0;    // ms, time of the next frame
    int64_t pesTime_ = 0;        // ms, time stamp of the last PES header
    int32_t frameDuration_ = 0;  // ms
    int32_t profile_ = 0;
    int32_t frequencyIndex_ = 0;
    int32_t channelConfig_ = 0;
    int32_t frameLength_ = 0;       // whole ADTS frame, header included
    int32_t remaining_ = 0;         // raw bytes still missing from the current frame
    bool protectionAbsent_ = true;  // false: a 16-bit CRC follows the 7 header bytes
    int32_t crcRemaining_ = 0;      // CRC bytes of the current frame not yet passed over
    bool configPending_ = true;
    ByteArray header_;  // the ADTS header being read
    ByteArray frame_;   // raw bytes of the current frame
    Track track_;       // the config is the AudioSpecificConfig
    std::string error_;
};

}  // namespace tools::mp4tool
