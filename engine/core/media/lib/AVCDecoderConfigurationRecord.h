#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/media/lib/ByteReader.h"

namespace core::media::lib::h264 {

// The H.264 decoder configuration record of an AVC sequence header. Parse
// appends: a second header parsed into the same record adds its units.
struct AVCDecoderConfigurationRecord {
    bool parsed = false;
    uint8_t configurationVersion = 0;
    uint8_t AVCProfileIndication = 0;
    uint8_t profile_compatibility = 0;
    uint8_t AVCLevelIndication = 0;
    uint8_t lengthSizeMinusOne = 3;
    std::vector<std::string> sps;
    std::vector<std::string> pps;
    uint8_t chroma_format = 0;
    uint8_t bit_depth_luma_minus8 = 0;
    uint8_t bit_depth_chroma_minus8 = 0;
    std::vector<std::string> spsExt;

    bool Parse(ByteReader& reader);
    // Every SPS then every PPS, each after 00 00 00 01.
    void ToAnnexB(std::string& out) const;
    // The sprop-parameter-sets value: Base64 of the SPS units, ",", Base64 of
    // the PPS units.
    void ToSpropParameterSets(std::string& out) const;

private:
    void ParseExtension(ByteReader& reader);
};

}  // namespace core::media::lib::h264
