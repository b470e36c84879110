#include "engine/logic/rtlstream/StreamSdp.h"

#include <cstdio>

#include "engine/core/common/LogScope.h"
#include "engine/core/media/lib/AacAudioConfig.h"
#include "engine/core/media/lib/VideoCodecConfig.h"
#include "platform/foundation/Hex.h"

namespace logic::rtlstream {
namespace {

using namespace core::common;

constexpr LogScope kStreamSdpLog("core::entrance::RTPOut");

// The MPEG-4 audio profile-and-level of an AAC stream from its object
// type, channels and rate; -1 for a type that is not AAC at all.
int AudioProfileLevel(uint32_t objectType, uint32_t channels, uint32_t rate) {
    double units = 0;
    switch (objectType) {
        case 1: units = 5; break;
        case 2: units = 3; break;
        case 3:
        case 4:
        case 5: units = 4; break;
        case 6: units = 5; break;
        default: break;
    }
    if (objectType == 5) units = 4.5;
    const int k = static_cast<int>(units * channels * rate / 48000);
    switch (objectType) {
        case 1:
        case 3: return k <= 39 ? 1 : k <= 79 ? 2 : k <= 159 ? 3 : 4;
        case 2:
        case 4:
        case 6:
            if (channels <= 2 && rate < 23000 && k < 5) return 14;
            if (channels > 2 || k > 9) return k > 24 ? 17 : 16;
            return 15;
        case 5:
            if (channels > 2) return k > 24 ? 47 : 46;
            return k > 8 ? 45 : 44;
        case 17:
        case 19:
        case 20:
        case 23:
        case 39:
            kStreamSdpLog(kLogWarning, "Unrecognized AAC object type: %d", static_cast<int>(objectType));
            return 254;
        default: kStreamSdpLog(kLogError, "Not an AAC object type: %d", static_cast<int>(objectType)); return -1;
    }
}

}  // namespace

bool writeAudioSdp(const core::media::lib::AacAudioConfig* audio, std::string& text, int payloadType) {
    if (audio == nullptr || !audio->isAac) return false;
    if (payloadType < 96) payloadType = 97;
    const uint32_t rate = audio->GetSampleRate();
    const uint32_t channels = audio->GetChannelCount();
    const int profileLevel = AudioProfileLevel(audio->objectType, channels, rate);
    if (profileLevel < 0) return false;
    const std::string config =
        audio->raw.empty() ? std::string("\"\"") : foundation::Hex::encode(audio->raw.data(), audio->raw.size(), true);
    char lines[512];
    snprintf(lines, sizeof(lines),
             "m=audio 0 RTP/AVP %d\r\na=rtpmap:%d %s/%d/%d\r\na=fmtp:%d streamType=5; profile-level-id=%d;"
             "mode=AAC-hbr;config=%s;sizeLength=13; indexLength=3; indexDeltaLength=3; \r\n",
             payloadType, payloadType, "mpeg4-generic", static_cast<int>(rate), static_cast<int>(channels), payloadType,
             profileLevel, config.c_str());
    text = lines;
    return true;
}

bool writeVideoSdp(const core::media::lib::VideoCodecConfig* video, std::string& text, int payloadType) {
    const auto* avc = dynamic_cast<const core::media::lib::AVCVideoCodecConfig*>(video);
    if (avc == nullptr) return false;
    if (payloadType < 96) payloadType = 96;
    std::string profile;
    std::string parameterSets;
    const auto& record = avc->record;
    if (record.configurationVersion != 0) {
        const uint8_t level[] = {record.AVCProfileIndication, record.profile_compatibility, record.AVCLevelIndication};
        profile = "profile-level-id=" + foundation::Hex::encode(level, sizeof(level), true);
        record.ToSpropParameterSets(parameterSets);
        parameterSets.insert(0, "sprop-parameter-sets=");
    }
    const std::string pt = std::to_string(payloadType);
    text = "m=video 0 RTP/AVP " + pt + "\r\na=rtpmap:" + pt + " H264/90000\r\na=fmtp:" + pt +
           " packetization-mode=1; " + profile + "; " + parameterSets + "\r\n";
    return true;
}

}  // namespace logic::rtlstream
