#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/H264Nalu.h"
#include "engine/tools/mp4tool/MediaInfo.h"
#include "engine/tools/mp4tool/MediaTag.h"

namespace tools::mp4tool {

// Reads the H.264 track of a transport stream: the Annex B byte stream of
// the PES packets is cut into NAL units and gathered into access units, each
// stored length-prefixed as one sample; the last SPS/PPS pair seen together
// gives the decoder configuration. Also the MP4 writer's store of that track.
class Video {
public:
    Video();
    virtual ~Video() = default;

    void reset();
    // Takes one TS packet's payload, [data.position, data.limit). False when
    // the packet starts a PES packet whose header is refused; `error` says why.
    bool process(ByteArray& data, bool payloadUnitStart);
    // End of the segment: the unit still being collected becomes the last
    // one, and the open sample is closed.
    void finish();

    int64_t currentTime = 0;        // ms, decode time of the current PES packet
    ByteArray pending;              // bytes of the NAL unit being collected
    int64_t pendingTime = 0;        // ms, decode time of the PES packet `pending` began in
    ByteArray sampleData;           // the access unit being built, length-prefixed
    int32_t zeroState = 0;          // start-code scanner: zero bytes just seen (0-2)
    ByteArray avcConfig;            // AVCDecoderConfigurationRecord
    MediaTag sample;                // the access unit being built
    bool sampleHasPicture = false;  // the open sample already holds a slice
    std::vector<MediaTag> samples;
    MediaInfo info;
    std::string error;

private:
    bool readPesHeader(ByteArray& data);
    void scanStartCodes(ByteArray& data, std::vector<H264Nalu>& batch);
    void completePending(std::vector<H264Nalu>& batch);
    void applyBatch(const std::vector<H264Nalu>& batch);
    void buildAvcConfig(const std::string& sps, const std::string& pps);
    void addToAccessUnit(const H264Nalu& nalu);
    void openSample(int64_t timestamp);
    void closeSample();
    void writeNalu(const H264Nalu& nalu);
};

}  // namespace tools::mp4tool
