#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/MediaInfo.h"
#include "engine/tools/mp4tool/MediaTag.h"

namespace tools::mp4tool {

// Reads the AAC track of a transport stream: ADTS frames in PES packets
// become raw AAC samples with their decode times, and the first ADTS header
// gives the decoder configuration. Also the MP4 writer's store of that track.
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

    int32_t state = 0;          // ADTS parse state: 0-6 header bytes, 7 frame data
    bool ptsPending = false;    // `pesTime` not yet applied to a frame
    int64_t currentTime = 0;    // ms, time of the next frame
    int64_t pesTime = 0;        // ms, time stamp of the last PES header
    int32_t frameDuration = 0;  // ms
    int32_t profile = 0;
    int32_t frequencyIndex = 0;
    int32_t channelConfig = 0;
    int32_t frameLength = 0;       // whole ADTS frame, header included
    int32_t remaining = 0;         // raw bytes still missing from the current frame
    bool protectionAbsent = true;  // false: a 16-bit CRC follows the 7 header bytes
    int32_t crcRemaining = 0;      // CRC bytes of the current frame not yet passed over
    bool configPending = true;
    ByteArray header;  // the ADTS header being read
    ByteArray frame;   // raw bytes of the current frame
    ByteArray config;  // the AAC configuration record
    std::vector<MediaTag> samples;
    MediaInfo info;
    std::string error;

private:
    bool readPesHeader(ByteArray& data);
    void readHeaderByte(uint8_t b);
    void beginFrame();
    void readFrameData(ByteArray& data);
    void buildConfig();
};

}  // namespace tools::mp4tool
