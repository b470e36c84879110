#include "engine/tools/mp4tool/FileHandler.h"

#include "engine/core/common/LogScope.h"

namespace tools::mp4tool {
namespace {

using namespace core::common::log_names;

constexpr LogScope kFileHandlerLog{"tools::mp4tool::FileHandler"};

constexpr uint8_t kSyncByte = 0x47;
constexpr uint64_t kPacketBodySize = 187;  // a packet is the sync byte and this many
constexpr uint32_t kPatPid = 0;
constexpr uint8_t kPmtTableId = 2;
constexpr uint8_t kStreamTypeAdtsAac = 0x0F;
constexpr uint8_t kStreamTypeH264 = 0x1B;

// Whether n more bytes lie inside the current packet. Table entries are read
// only from the packet that starts the section: a section continued in the
// next packet is not reassembled, and reading on would take that packet's
// header for table entries.
bool fitsInPacket(const ByteArray& data, uint64_t n) { return data.position + n <= data.limit; }

}  // namespace

FileHandler::FileHandler() = default;

bool FileHandler::parse(ByteArray& data) {
    audio.reset();
    video.reset();
    error.clear();
    uint64_t i = 0;
    while (i < data.length) {
        if (!synced) {
            if (static_cast<uint8_t>(data.storage[i]) == kSyncByte) synced = true;
            i += 1;
            continue;
        }
        if (i + kPacketBodySize > data.length) break;  // a trailing partial packet
        synced = false;
        data.mark = data.position = i;
        data.limit = i + kPacketBodySize;
        if (!processPacket(data)) return false;
        i += kPacketBodySize;
    }
    video.finish();
    return true;
}

bool FileHandler::processPacket(ByteArray& data) {
    uint8_t b1 = data.readU8();
    uint8_t b2 = data.readU8();
    uint8_t b3 = data.readU8();
    if (b3 & 0x20) data.position += data.readU8();                     // adaptation field
    if ((b3 & 0x10) == 0 || data.position >= data.limit) return true;  // no payload
    uint32_t pid = (b1 & 0x1Fu) * 256 + b2;
    bool payloadUnitStart = (b1 & 0x40) != 0;
    bool accepted = true;
    if (pid == kPatPid) {
        if (payloadUnitStart) readPat(data);
    } else if (pid == pmtPid) {
        if (payloadUnitStart) readPmt(data);
    } else if (pid == audioPid) {
        accepted = audio.process(data, payloadUnitStart);
        if (!accepted) error = audio.error();
    } else if (pid == videoPid) {
        accepted = video.process(data, payloadUnitStart);
        if (!accepted) error = video.error();
    } else {
        kFileHandlerLog(kLogInfo, "Process es but pid(%d), pmt(%d), audio(%d), video(%d) not support", pid, pmtPid,
                        audioPid, videoPid);
    }
    return accepted;
}

void FileHandler::readPat(ByteArray& data) {
    data.readU8();  // pointer field: the section is taken to start right after it
    data.readU8();  // table id
    int32_t sectionLength = data.readU16() & 0x3FF;
    data.position += 5;  // transport stream id, version, section numbers
    // Program entries of 4 bytes, then the 4-byte CRC.
    for (int32_t n = sectionLength - 5; n > 4 && fitsInPacket(data, 4); n -= 4) {
        data.readU16();  // program number: the last program is taken, whatever it is
        pmtPid = data.readU16() & 0x1FFF;
    }
}

void FileHandler::readPmt(ByteArray& data) {
    data.readU8();  // pointer field
    if (data.readU8() != kPmtTableId) return;
    int32_t sectionLength = data.readU16() & 0x3FF;
    data.position += 7;  // program number, version, section numbers, PCR PID
    int32_t programInfoLength = data.readU16() & 0xFFF;
    data.position += static_cast<uint64_t>(programInfoLength);
    int32_t n = sectionLength - 9 - programInfoLength;
    while (n > 4 && fitsInPacket(data, 5)) {
        uint8_t streamType = data.readU8();
        uint32_t pid = data.readU16() & 0x1FFF;
        int32_t esInfoLength = data.readU16() & 0xFFF;
        data.position += static_cast<uint64_t>(esInfoLength);
        n -= 5 + esInfoLength;
        if (streamType == kStreamTypeAdtsAac) audioPid = pid;
        if (streamType == kStreamTypeH264) videoPid = pid;
    }
}

}  // namespace tools::mp4tool
