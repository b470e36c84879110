#include "engine/core/media/lib/AVCDecoderConfigurationRecord.h"

#include "engine/core/common/Base64.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"

namespace core::media::lib::h264 {
namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kAVCDecoderConfigurationRecordLog{
    "core::media::lib::h264::AVCDecoderConfigurationRecord"};

constexpr char kStartCode[] = {0, 0, 0, 1};

// A 2-byte length and that many bytes; false when they are not all there.
bool ReadUnit(ByteReader& reader, std::vector<std::string>& list) {
    if (reader.Remaining() < 2) return false;
    const uint32_t length = reader.ReadBigEndian(2);
    if (reader.Remaining() < length) return false;
    list.emplace_back(reinterpret_cast<const char*>(reader.cursor), length);
    reader.cursor += length;
    return true;
}

bool ReadReserved(ByteReader& reader, uint8_t reservedMask, uint8_t& value) {
    if (reader.Remaining() < 1) return false;
    const uint8_t byte = reader.ReadByte();
    value = byte & static_cast<uint8_t>(~reservedMask);
    return (byte & reservedMask) == reservedMask;
}

bool HasExtension(uint8_t profile) { return profile == 100 || profile == 110 || profile == 122 || profile == 144; }

}  // namespace

bool AVCDecoderConfigurationRecord::Parse(ByteReader& reader) {
    if (reader.Remaining() < 6) return false;
    const uint8_t version = reader.ReadByte();
    if (version != 1) {
        kAVCDecoderConfigurationRecordLog(kLogWarning, "Unexpected h264 version: %d", version);
        return false;
    }
    configurationVersion = version;
    AVCProfileIndication = reader.ReadByte();
    profile_compatibility = reader.ReadByte();
    AVCLevelIndication = reader.ReadByte();
    uint8_t count = 0;
    if (!ReadReserved(reader, 0xFC, lengthSizeMinusOne)) return false;
    if (!ReadReserved(reader, 0xE0, count)) return false;
    for (uint8_t i = 0; i < count; ++i)
        if (!ReadUnit(reader, sps)) return false;
    if (reader.Remaining() < 1) return false;
    count = reader.ReadByte();
    for (uint8_t i = 0; i < count; ++i)
        if (!ReadUnit(reader, pps)) return false;
    if (HasExtension(AVCProfileIndication) && reader.Remaining() >= 4) ParseExtension(reader);
    parsed = true;
    return true;
}

void AVCDecoderConfigurationRecord::ParseExtension(ByteReader& reader) {
    if (!ReadReserved(reader, 0xFC, chroma_format)) return;
    if (!ReadReserved(reader, 0xF8, bit_depth_luma_minus8)) return;
    if (!ReadReserved(reader, 0xF8, bit_depth_chroma_minus8)) return;
    if (reader.Remaining() < 1) return;
    const uint8_t count = reader.ReadByte();
    for (uint8_t i = 0; i < count; ++i)
        if (!ReadUnit(reader, spsExt)) return;
}

void AVCDecoderConfigurationRecord::ToAnnexB(std::string& out) const {
    if (!parsed) return;
    for (const auto* list : {&sps, &pps}) {
        for (const std::string& unit : *list) {
            out.append(kStartCode, sizeof(kStartCode));
            out += unit;
        }
    }
}

void AVCDecoderConfigurationRecord::ToSpropParameterSets(std::string& out) const {
    if (!parsed) return;
    std::string joined;
    for (const std::string& unit : sps) joined += unit;
    out += core::common::Base64Encode(joined);
    out += ',';
    joined.clear();
    for (const std::string& unit : pps) joined += unit;
    out += core::common::Base64Encode(joined);
}

}  // namespace core::media::lib::h264
