#include "TsBuilder.h"

#include <algorithm>

namespace mp4tooltest {
namespace {

constexpr size_t kPacketSize = 188;
constexpr size_t kMaxPayload = 184;

std::string timestampBytes(uint8_t prefix, int64_t ms) {
    uint64_t v = static_cast<uint64_t>(ms) * 90;
    std::string out(5, '\0');
    out[0] = static_cast<char>((prefix << 4) | ((v >> 29) & 0x0E) | 1);
    out[1] = static_cast<char>(v >> 22);
    out[2] = static_cast<char>(((v >> 14) & 0xFE) | 1);
    out[3] = static_cast<char>(v >> 7);
    out[4] = static_cast<char>(((v << 1) & 0xFE) | 1);
    return out;
}

std::string section(uint8_t tableId, const std::string& fixed, const std::string& entries) {
    std::string body = fixed + entries + std::string(4, '\x55');  // CRC: not checked by the reader
    std::string out;
    out += '\0';  // pointer field
    out += static_cast<char>(tableId);
    out += static_cast<char>(0xB0 | ((body.size() >> 8) & 0x03));
    out += static_cast<char>(body.size());
    return out + body;
}

}  // namespace

TsBuilder& TsBuilder::pat(const std::vector<uint16_t>& pmtPids) {
    std::string entries;
    uint16_t program = 1;
    for (uint16_t pid : pmtPids) {
        entries += {static_cast<char>(program >> 8), static_cast<char>(program), static_cast<char>(0xE0 | (pid >> 8)),
                    static_cast<char>(pid)};
        ++program;
    }
    return packet(0, true, section(0x00, std::string("\x00\x01\xC1\x00\x00", 5), entries));
}

TsBuilder& TsBuilder::pmt(uint16_t audioPid, uint16_t videoPid, uint16_t pmtPid) {
    // clang-format off: packed, not one element a line
    std::string fixed = {0x00,
                         0x01,
                         static_cast<char>(0xC1),
                         0x00,
                         0x00,
                         static_cast<char>(0xE0 | (videoPid >> 8)),
                         static_cast<char>(videoPid),
                         static_cast<char>(0xF0),
                         0x00};
    // clang-format on
    std::string entries;
    for (auto [type, pid] : {std::pair<int, uint16_t>{0x1B, videoPid}, {0x0F, audioPid}}) {
        entries += {static_cast<char>(type), static_cast<char>(0xE0 | (pid >> 8)), static_cast<char>(pid),
                    static_cast<char>(0xF0), 0x00};
    }
    return packet(pmtPid, true, section(0x02, fixed, entries));
}

std::string TsBuilder::pesHeader(uint8_t streamId, int64_t ptsMs, std::optional<int64_t> dtsMs) {
    std::string out = {0x00, 0x00, 0x01, static_cast<char>(streamId), 0x00, 0x00, static_cast<char>(0x80)};
    out += static_cast<char>(dtsMs ? 0xC0 : 0x80);
    out += static_cast<char>(dtsMs ? 10 : 5);
    out += timestampBytes(dtsMs ? 3 : 2, ptsMs);
    if (dtsMs) out += timestampBytes(1, *dtsMs);
    return out;
}

TsBuilder& TsBuilder::pes(uint16_t pid, uint8_t streamId, int64_t ptsMs, const std::string& payload,
                          std::optional<int64_t> dtsMs) {
    std::string all = pesHeader(streamId, ptsMs, dtsMs) + payload;
    for (size_t at = 0; at < all.size(); at += kMaxPayload) {
        packet(pid, at == 0, all.substr(at, kMaxPayload));
    }
    return *this;
}

TsBuilder& TsBuilder::packet(uint16_t pid, bool payloadUnitStart, const std::string& payload) {
    std::string out = {0x47, static_cast<char>((payloadUnitStart ? 0x40 : 0) | ((pid >> 8) & 0x1F)),
                       static_cast<char>(pid)};
    size_t stuffing = kMaxPayload - std::min(payload.size(), kMaxPayload);
    if (stuffing == 0) {
        out += static_cast<char>(0x10 | (continuity_ & 0x0F));
    } else {
        out += static_cast<char>(0x30 | (continuity_ & 0x0F));
        out += static_cast<char>(stuffing - 1);  // adaptation field length
        if (stuffing > 1) {
            out += '\0';  // no flags
            out += std::string(stuffing - 2, '\xFF');
        }
    }
    ++continuity_;
    out += payload.substr(0, kMaxPayload);
    bytes_ += out;
    return *this;
}

TsBuilder& TsBuilder::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

std::string adtsFrame(const std::string& raw, int frequencyIndex, int channels, bool withCrc, uint16_t crc) {
    size_t headerSize = withCrc ? 9 : 7;
    size_t frameLength = headerSize + raw.size();
    std::string out(7, '\0');
    out[0] = static_cast<char>(0xFF);
    out[1] = static_cast<char>(withCrc ? 0xF0 : 0xF1);
    out[2] = static_cast<char>((1 << 6) | (frequencyIndex << 2) | ((channels >> 2) & 1));  // profile 1: AAC-LC
    out[3] = static_cast<char>(((channels & 3) << 6) | ((frameLength >> 11) & 3));
    out[4] = static_cast<char>(frameLength >> 3);
    out[5] = static_cast<char>(((frameLength & 7) << 5) | 0x1F);
    out[6] = static_cast<char>(0xFC);
    if (withCrc) out += {static_cast<char>(crc >> 8), static_cast<char>(crc)};
    return out + raw;
}

std::string annexB(const std::vector<std::string>& nalus) {
    std::string out;
    for (const std::string& nalu : nalus) out += std::string("\x00\x00\x00\x01", 4) + nalu;
    return out;
}

std::string slice(int type, bool firstInPicture, const std::string& body) {
    std::string out;
    out += static_cast<char>(0x60 | type);
    out += static_cast<char>(firstInPicture ? 0x88 : 0x40);  // ue(v) 0, or ue(v) 1
    return out + body;
}

}  // namespace mp4tooltest
