#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tools/mp4tool/ByteArray.h"
#include "engine/tools/mp4tool/H264Nalu.h"
#include "engine/tools/mp4tool/Track.h"

namespace tools::mp4tool {

// Reads the H.264 track of a transport stream: the Annex B byte stream of
// the PES packets is cut into NAL units and gathered into access units, each
// stored length-prefixed as one sample; the last SPS/PPS pair seen together
// gives the decoder configuration.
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

    // A description with no stream seen yet: 480x272 on a millisecond clock.
    static MediaInfo defaultInfo();

    const Track& track() const { return track_; }
    // Why the last refused packet was refused.
    const std::string& error() const { return error_; }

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

    int64_t currentTime_ = 0;        // ms, decode time of the current PES packet
    ByteArray pending_;              // bytes of the NAL unit being collected
    int64_t pendingTime_ = 0;        // ms, decode time of the PES packet `pending_` began in
    ByteArray sampleData_;           // the access unit being built, length-prefixed
    int32_t zeroState_ = 0;          // start-code scanner: zero bytes just seen (0-2)
    MediaTag sample_;                // the access unit being built
    bool sampleHasPicture_ = false;  // the open sample already holds a slice
    Track track_;                    // the config is the AVCDecoderConfigurationRecord
    std::string error_;
};

}  // namespace tools::mp4tool
