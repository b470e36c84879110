#include "engine/tools/mp4tool/PesHeader.h"

#include "engine/tools/mp4tool/ByteArray.h"

namespace tools::mp4tool {
namespace {

// Start code, packet length, first flags byte, second flags byte, header length.
constexpr uint64_t kFixedPartSize = 9;

uint64_t bytesBeforeLimit(const ByteArray& data) { return data.position < data.limit ? data.limit - data.position : 0; }

}  // namespace

bool PesHeader::read(ByteArray& data) {
    if (bytesBeforeLimit(data) < kFixedPartSize) {
        startCode = bytesBeforeLimit(data) >= 4 ? data.readU32() : 0;
        problem = "PES header cut off by the packet end";
        return false;
    }
    startCode = data.readU32();
    data.position += 3;  // PES packet length and the first flags byte: not needed
    flags = data.readU8();
    headerLength = data.readU8();
    uint64_t payloadStart = data.position + headerLength;
    if (payloadStart > data.limit) {
        problem = "PES header length " + std::to_string(headerLength) + " passes the packet end";
        return false;
    }
    uint8_t needed = hasDts() ? 10 : hasPts() ? 5 : 0;
    if (headerLength < needed) {
        problem = "PES header length " + std::to_string(headerLength) + " cannot hold its time stamps";
        return false;
    }
    if (hasPts()) ptsMs = readTimestampMs(data);
    if (hasDts()) dtsMs = readTimestampMs(data);
    data.position = payloadStart;
    return true;
}

int64_t PesHeader::readTimestampMs(ByteArray& data) {
    uint32_t t0 = data.readU8();
    uint32_t w1 = data.readU16();
    uint32_t w2 = data.readU16();
    uint32_t v = (((t0 >> 1) & 3) << 30) | (((w1 >> 1) & 0x7FFF) << 15) | (w2 >> 1);
    return static_cast<uint32_t>(v + 45) / 90;
}

}  // namespace tools::mp4tool
