#include "engine/core/media/lib/TsMuxer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/media/lib/AacAudioConfig.h"
#include "engine/core/media/lib/VideoCodecConfig.h"

namespace core::media::lib {
namespace {

constexpr size_t kHeaderSize = 4;
constexpr size_t kPesHeaderSize = 19;
// Flags byte and the six PCR bytes of a frame's first packet.
constexpr size_t kFirstAdaptationSize = 7;
constexpr size_t kFirstPayload = TsMuxer::kPacketSize - kHeaderSize - 1 - kFirstAdaptationSize - kPesHeaderSize;
constexpr uint64_t kClockMask = (uint64_t{1} << 33) - 1;
constexpr uint16_t kMaxPesLength = 0xFFFF;

// The CRC of the program tables: polynomial 0x04C11DB7, not reflected, all
// ones at the start, no final inversion.
struct Crc32Table {
    uint32_t entries[256];
    constexpr Crc32Table() : entries() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entries[i] = crc;
        }
    }
};
constexpr Crc32Table kCrcTable;

uint32_t Crc32Mpeg(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = (crc << 8) ^ kCrcTable.entries[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

// A time on the 33-bit 90 kHz clock; before its start is 0.
uint64_t ClockTicks(int64_t ticks) { return ticks > 0 ? static_cast<uint64_t>(ticks) & kClockMask : 0; }

// Milliseconds on the 90 kHz clock, exactly: going through seconds as a
// double lands some times one tick early (1400 ms on 125999), and a reader
// that rounds to the frame rate then sees two frames at one time.
uint64_t ToClock(int64_t milliseconds) { return ClockTicks(milliseconds * 90); }

void PutTimestamp(uint8_t* out, uint8_t prefix, uint64_t value) {
    out[0] = static_cast<uint8_t>((prefix << 4) | (((value >> 30) & 0x07) << 1) | 1);
    out[1] = static_cast<uint8_t>(value >> 22);
    out[2] = static_cast<uint8_t>((((value >> 15) & 0x7F) << 1) | 1);
    out[3] = static_cast<uint8_t>(value >> 7);
    out[4] = static_cast<uint8_t>(((value & 0x7F) << 1) | 1);
}

void PutPcr(uint8_t* out, uint64_t base) {
    out[0] = static_cast<uint8_t>(base >> 25);
    out[1] = static_cast<uint8_t>(base >> 17);
    out[2] = static_cast<uint8_t>(base >> 9);
    out[3] = static_cast<uint8_t>(base >> 1);
    out[4] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E);  // 6 reserved bits, extension 0
    out[5] = 0;
}

void PutHeader(uint8_t* packet, uint16_t pid, bool unitStart, bool adaptation, uint8_t counter) {
    packet[0] = 0x47;
    packet[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F));
    packet[2] = static_cast<uint8_t>(pid);
    packet[3] = static_cast<uint8_t>((adaptation ? 0x30 : 0x10) | (counter & 0x0F));
}

// A section after its pointer field, closed with its CRC, in a packet filled
// with 0xFF.
void PutSection(uint8_t* packet, uint16_t pid, const uint8_t* section, size_t length) {
    std::memset(packet, 0xFF, TsMuxer::kPacketSize);
    PutHeader(packet, pid, true, false, 0);
    packet[4] = 0;
    std::memcpy(packet + 5, section, length);
    const uint32_t crc = Crc32Mpeg(section, length);
    for (int i = 0; i < 4; ++i) packet[5 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

}  // namespace

uint8_t StreamTypeOf(const char* codecName) {
    const std::string name = codecName;
    if (name == "avc1") return 27;
    if (name == "mp4a") return 15;
    if (name == "hevc") return 36;
    return 0;
}

bool TsMuxer::SetStreams(const VideoCodecConfig* video, const AacAudioConfig* audio) {
    if (audio != nullptr) audioStartTicks_ = std::llround(audio->startOffset * 90000);
    const uint8_t audioType = audio != nullptr ? StreamTypeOf(audio->codecName.c_str()) : 0;
    if (audio != nullptr && audioType == 0) return false;
    if (video == nullptr) {
        if (audio == nullptr) return false;
        // The clock must ride on a PID that carries packets.
        pcrPid_ = kAudioPid;
        WriteTables(0, audioType);
        return true;
    }
    const uint8_t videoType = StreamTypeOf(video->codecName.c_str());
    if (videoType == 0) return false;
    pcrPid_ = kVideoPid;
    WriteTables(videoType, audioType);
    return true;
}

void TsMuxer::WriteTables(uint8_t videoType, uint8_t audioType) {
    uint8_t packet[kPacketSize];
    // clang-format off: packed, not one element a line
    const uint8_t pat[] = {0x00,
                           0xB0,
                           0x0D,
                           0x00,
                           0x01,
                           0xC1,
                           0x00,
                           0x00,
                           0x00,
                           0x01,
                           static_cast<uint8_t>(0xE0 | (kPmtPid >> 8)),
                           static_cast<uint8_t>(kPmtPid)};
    // clang-format on
    PutSection(packet, 0, pat, sizeof(pat));
    Emit(packet);

    const int streams = (videoType != 0 ? 1 : 0) + (audioType != 0 ? 1 : 0);
    // clang-format off: packed, not one element a line
    uint8_t pmt[32] = {0x02,
                       0xB0,
                       static_cast<uint8_t>(13 + 5 * streams),
                       0x00,
                       0x01,
                       0xC1,
                       0x00,
                       0x00,
                       static_cast<uint8_t>(0xE0 | (pcrPid_ >> 8)),
                       static_cast<uint8_t>(pcrPid_),
                       0xF0,
                       0x00};
    // clang-format on
    size_t length = 12;
    auto addStream = [&](uint8_t type, uint16_t pid) {
        const uint8_t entry[] = {type, static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid), 0xF0, 0x00};
        std::memcpy(pmt + length, entry, sizeof(entry));
        length += sizeof(entry);
    };
    if (videoType != 0) addStream(videoType, kVideoPid);
    if (audioType != 0) addStream(audioType, kAudioPid);
    PutSection(packet, kPmtPid, pmt, length);
    Emit(packet);
}

void TsMuxer::WriteVideoFrame(uint32_t timestamp, const Frame& frame) {
    const uint64_t dts = ToClock(timestamp);
    const uint64_t offset = ToClock(frame.compositionTime);
    const Stream stream{kVideoPid, 0xE0, &videoCounter_, frame.frameType == 1, pcrPid_ == kVideoPid};
    WritePes(stream, (dts + offset) & kClockMask, dts, frame);
}

void TsMuxer::WriteAudioFrame(uint32_t timestamp, const Frame& frame) {
    const uint64_t time = ClockTicks(int64_t{timestamp} * 90 + audioStartTicks_);
    const Stream stream{kAudioPid, 0xC0, &audioCounter_, true, pcrPid_ == kAudioPid};
    WritePes(stream, time, time, frame);
}

void TsMuxer::WritePes(const Stream& stream, uint64_t pts, uint64_t dts, const Frame& frame) {
    uint8_t packet[kPacketSize];
    const uint8_t flags = static_cast<uint8_t>((discontinuity_ ? 0x80 : 0) | (stream.randomAccess ? 0x40 : 0) |
                                               (stream.carriesPcr ? 0x10 : 0));

    // First packet: adaptation field with the clock, the PES header, and as
    // much of the frame as fits; a short frame is padded in the adaptation
    // field so that the packet ends with it.
    const size_t first = std::min(frame.size, kFirstPayload);
    const size_t stuffing = kFirstPayload - first;
    PutHeader(packet, stream.pid, true, true, (*stream.counter)++);
    packet[4] = static_cast<uint8_t>(kFirstAdaptationSize + stuffing);
    packet[5] = flags;
    if (stream.carriesPcr) {
        PutPcr(packet + 6, dts);
    } else {
        std::memset(packet + 6, 0xFF, 6);
    }
    std::memset(packet + 12, 0xFF, stuffing);
    uint8_t* pes = packet + 12 + stuffing;
    const size_t pesLength = frame.size + 13;
    // A video PES too long for the 16-bit field is written unbounded (0),
    // which readers accept for video; a truncated length would split it.
    const uint16_t lengthField = pesLength > kMaxPesLength ? 0 : static_cast<uint16_t>(pesLength);
    const uint8_t pesHead[9] = {
        0x00, 0x00, 0x01, stream.streamId, static_cast<uint8_t>(lengthField >> 8), static_cast<uint8_t>(lengthField),
        0x80, 0xC0, 0x0A};
    std::memcpy(pes, pesHead, sizeof(pesHead));
    PutTimestamp(pes + 9, 0x3, pts);
    PutTimestamp(pes + 14, 0x1, dts);
    std::memcpy(pes + kPesHeaderSize, frame.data, first);
    Emit(packet);

    size_t done = first;
    while (done < frame.size) {
        const size_t left = frame.size - done;
        if (left >= kPacketSize - kHeaderSize) {
            PutHeader(packet, stream.pid, false, false, (*stream.counter)++);
            std::memcpy(packet + kHeaderSize, frame.data + done, kPacketSize - kHeaderSize);
            done += kPacketSize - kHeaderSize;
        } else {
            // The adaptation field takes at least its length and flags bytes,
            // so 183 bytes need one more packet.
            const size_t carried = std::min<size_t>(left, kPacketSize - kHeaderSize - 2);
            const size_t fieldLength = kPacketSize - kHeaderSize - 1 - carried;
            PutHeader(packet, stream.pid, false, true, (*stream.counter)++);
            packet[4] = static_cast<uint8_t>(fieldLength);
            packet[5] = static_cast<uint8_t>(stream.randomAccess ? 0x40 : 0);
            std::memset(packet + 6, 0xFF, fieldLength - 1);
            std::memcpy(packet + 5 + fieldLength, frame.data + done, carried);
            done += carried;
        }
        Emit(packet);
    }
    output_->pubsync();
}

void TsMuxer::Emit(const uint8_t* packet) {
    output_->sputn(reinterpret_cast<const char*>(packet), kPacketSize);
    ++packetCount_;
}

}  // namespace core::media::lib
