#pragma once
#include <cstdint>
#include <string>

namespace tools::mp4tool {

class ByteArray;

// The start of one PES packet: its start code, flags and time stamps. The
// header must lie inside the current TS packet ([position, limit) of the
// segment); one that would run on into the next packet is refused, since the
// bytes there are that packet's header and not the rest of this one.
class PesHeader {
public:
    virtual ~PesHeader() = default;

    // Reads the header at data.position and leaves position on the first
    // payload byte. False when the header is cut off or its declared length
    // cannot hold its time stamps; `problem` then says what was wrong.
    bool read(ByteArray& data);

    // A 33-bit PES time stamp reduced to its low 32 bits, in ms; the rounding
    // addition wraps in 32 bits as the stream's other readers expect.
    static int64_t readTimestampMs(ByteArray& data);

    bool hasPts() const { return (flags & 0x80) != 0; }
    bool hasDts() const { return (flags >> 6) == 3; }

    uint32_t startCode = 0;    // 0x000001 and the stream id
    uint8_t flags = 0;         // second flags byte: PTS_DTS_flags in the top two bits
    uint8_t headerLength = 0;  // PES_header_data_length
    int64_t ptsMs = 0;
    int64_t dtsMs = 0;
    std::string problem;
};

}  // namespace tools::mp4tool
