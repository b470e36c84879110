#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/core/media/lib/AacAudioConfig.h"
#include "engine/core/media/lib/VideoCodecConfig.h"

namespace logic::rtlstream {

// The stream's video and audio descriptions, built from the RTMP metadata
// and from the AVC and AAC sequence headers.
class MetadatafromRTMP {
public:
    // False when the bytes are no AMF0 metadata; the descriptions stay.
    bool updateMeta(const uint8_t* data, size_t length);
    // Replaces the video description by an empty one of the given kind.
    void resetVideoMeta(bool isAvc);
    // The AVCDecoderConfigurationRecord bytes of an AVC sequence header.
    bool parseAvcSequenceHeader(const uint8_t* data, size_t length);
    // The AAC configuration bytes after the 2-byte AAC tag header.
    void parseAacSequenceHeader(const uint8_t* data, size_t length);

    core::media::lib::AVCVideoCodecConfig* Avc() const;

    std::shared_ptr<core::media::lib::VideoCodecConfig> video;
    std::shared_ptr<core::media::lib::AacAudioConfig> audio;

private:
    // An AVC description in place of a generic one, keeping its fields.
    core::media::lib::AVCVideoCodecConfig& EnsureAvc();
    core::media::lib::AacAudioConfig& EnsureAudio();
};

}  // namespace logic::rtlstream
