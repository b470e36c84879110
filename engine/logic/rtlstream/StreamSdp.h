#pragma once
#include <string>

namespace core::media::lib {
struct AacAudioConfig;
struct VideoCodecConfig;
}  // namespace core::media::lib

namespace logic::rtlstream {

// The SDP media lines of a real-time stream's tracks. Each replaces text
// with its lines and is false when the description is missing or of a codec
// these lines cannot describe (AAC and H.264 only). A payload type below 96
// takes the track's default (97 audio, 96 video).
bool writeAudioSdp(const core::media::lib::AacAudioConfig* audio, std::string& text, int payloadType);
bool writeVideoSdp(const core::media::lib::VideoCodecConfig* video, std::string& text, int payloadType);

}  // namespace logic::rtlstream
