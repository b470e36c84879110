#pragma once
#include <cstdint>
#include <string>

namespace tools::mp4tool {

// One H.264 NAL unit, from its header byte on, without start code.
class H264Nalu {
public:
    virtual ~H264Nalu() = default;

    int type() const { return data.empty() ? 0 : static_cast<uint8_t>(data[0]) & 0x1F; }

    std::string data;
    // Decode time (ms) of the PES packet in which the unit began; a unit that
    // runs on into the next PES packet keeps the time of the one it began in.
    int64_t timestamp = 0;
};

}  // namespace tools::mp4tool
