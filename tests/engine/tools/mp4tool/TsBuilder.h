#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mp4tooltest {

// Writes small transport streams by hand, so tests can shape every header:
// tables, PES packets cut into 188-byte packets, and stray bytes.
class TsBuilder {
public:
    static constexpr uint16_t kPmtPid = 0x1000;
    static constexpr uint16_t kVideoPid = 0x100;
    static constexpr uint16_t kAudioPid = 0x101;

    // One program per PMT PID, in order.
    TsBuilder& pat(const std::vector<uint16_t>& pmtPids = {kPmtPid});
    TsBuilder& pmt(uint16_t audioPid = kAudioPid, uint16_t videoPid = kVideoPid, uint16_t pmtPid = kPmtPid);
    // One PES packet with a PTS (and a DTS when given), cut into TS packets;
    // the last one is padded with adaptation-field stuffing.
    TsBuilder& pes(uint16_t pid, uint8_t streamId, int64_t ptsMs, const std::string& payload,
                   std::optional<int64_t> dtsMs = std::nullopt);
    TsBuilder& video(int64_t ms, const std::string& annexB) { return pes(kVideoPid, 0xE0, ms, annexB); }
    TsBuilder& audio(int64_t ms, const std::string& adts) { return pes(kAudioPid, 0xC0, ms, adts); }
    // A packet whose payload is given as is (at most 184 bytes).
    TsBuilder& packet(uint16_t pid, bool payloadUnitStart, const std::string& payload);
    TsBuilder& raw(const std::string& bytes);

    const std::string& bytes() const { return bytes_; }

    static std::string pesHeader(uint8_t streamId, int64_t ptsMs, std::optional<int64_t> dtsMs);

private:
    std::string bytes_;
    uint8_t continuity_ = 0;
};

// One ADTS frame of AAC-LC around raw bytes; with a CRC the header is 9
// bytes, its last two the (unchecked) CRC given.
std::string adtsFrame(const std::string& raw, int frequencyIndex = 4, int channels = 2, bool withCrc = false,
                      uint16_t crc = 0xABCD);
// NAL units joined with 4-byte start codes.
std::string annexB(const std::vector<std::string>& nalus);
// A slice NAL unit of the given type whose first_mb_in_slice is 0 or not.
std::string slice(int type, bool firstInPicture, const std::string& body = "slice-body");

}  // namespace mp4tooltest
