#include "engine/logic/rtlstream/MetadatafromRTMP.h"

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/logic/rtlstream/AmfMetadataReader.h"

using core::media::lib::AacAudioConfig;
using core::media::lib::AVCVideoCodecConfig;
using core::media::lib::VideoCodecConfig;

namespace logic::rtlstream {
namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kMetadatafromRTMPLog{"logic::rtlstream::MetadatafromRTMP"};
constexpr core::common::LogScope kAvcLog{"logic::rtlstream::MediafromRTMPBase"};

using Kind = AmfMetadataReader::Value;

const char* VideoCodecName(int64_t id) {
    static const char* const kNames[] = {"Invalid ID 0", "Invalid ID 1", "H263",     "Screen",
                                         "VP6",          "VP6+Alpha",    "Screen v2"};
    return id >= 0 && id < 7 ? kNames[id] : "avc1";
}

const char* AudioCodecName(int64_t id) {
    static const char* const kNames[] = {"PCM",           "ADPCM",      "MP3",      "PCM-le", "Nelly16khzMono",
                                         "Nelly8khzMono", "Nellymoser", "G771A",    "G771mu", "Invalid ID 9",
                                         "mp4a",          "Speex",      "MP3-8khz", "DSS"};
    return id >= 0 && id < 14 ? kNames[id] : "Invalid";
}

}  // namespace

void MetadatafromRTMP::resetVideoMeta(bool isAvc) {
    if (isAvc) {
        video = std::make_shared<AVCVideoCodecConfig>();
    } else {
        video = std::make_shared<VideoCodecConfig>();
    }
}

AVCVideoCodecConfig* MetadatafromRTMP::Avc() const { return dynamic_cast<AVCVideoCodecConfig*>(video.get()); }

AVCVideoCodecConfig& MetadatafromRTMP::EnsureAvc() {
    if (AVCVideoCodecConfig* avc = Avc()) return *avc;
    auto fresh = std::make_shared<AVCVideoCodecConfig>();
    if (video) static_cast<VideoCodecConfig&>(*fresh) = *video;
    video = fresh;
    return *fresh;
}

AacAudioConfig& MetadatafromRTMP::EnsureAudio() {
    if (!audio) audio = std::make_shared<AacAudioConfig>();
    return *audio;
}

bool MetadatafromRTMP::updateMeta(const uint8_t* data, size_t length) {
    AmfMetadataReader meta;
    if (!meta.Read(data, length)) {
        kMetadatafromRTMPLog(kLogWarning, "meta data decode fail");
        return false;
    }
    const auto videoId = meta.Whole<int64_t>("videocodecid", 0);
    if (videoId != 0) {
        if (!video) {
            resetVideoMeta(videoId == 7);
        } else if (videoId == 7) {
            EnsureAvc();
        }
        kMetadatafromRTMPLog(kLogInfo, "Recv flv metadata for video codec %lld", static_cast<long long>(videoId));
        video->codecName = VideoCodecName(videoId);
        video->isAvc = videoId >= 7;
        video->width = meta.Whole<int32_t>("width", 0);
        video->height = meta.Whole<int32_t>("height", 0);
        video->dataRate = meta.Whole<int32_t>("videodatarate", 0);
        video->frameRate = meta.Number("framerate", 0);
    }
    const std::string videoName = meta.Text("videocodecid");
    if (!videoName.empty()) {
        kMetadatafromRTMPLog(kLogInfo, "Recv f4v metadata for video codec %s", videoName.c_str());
        if (videoName == "avc1") {
            AVCVideoCodecConfig& avc = EnsureAvc();
            avc.isAvc = true;
            avc.codecName = videoName;
            avc.height = meta.Whole<int32_t>("height", 0);
            avc.width = meta.Whole<int32_t>("width", 0);
        } else if (!video) {
            resetVideoMeta(false);
        }
    }
    const std::string audioName = meta.Text("audiocodecid");
    if (!audioName.empty()) {
        AacAudioConfig& config = EnsureAudio();
        kMetadatafromRTMPLog(kLogInfo, "Recv f4v metadata for audio codec %s", audioName.c_str());
        config.codecName = audioName;
        if (audioName == "mp4a") config.isAac = true;
    }
    const auto audioId = meta.Whole<int64_t>("audiocodecid", 0);
    if (audioId != 0) {
        AacAudioConfig& config = EnsureAudio();
        kMetadatafromRTMPLog(kLogInfo, "Recv flv metadata for audio codec %lld", static_cast<long long>(audioId));
        config.codecName = AudioCodecName(audioId);
        config.isAac = audioId == 10;
        // The AAC configuration, once seen, knows the channels better than
        // the metadata's stereo flag.
        if (config.raw.empty()) config.channels = meta.Boolean("stereo", true) ? 2 : 1;
        config.sampling = meta.Whole<uint32_t>("audiosamplerate", AacAudioConfig::kSamplingUnset);
        config.sampleSize = meta.Whole<uint32_t>("audiosamplesize", 0);
    }
    return true;
}

bool MetadatafromRTMP::parseAvcSequenceHeader(const uint8_t* data, size_t length) {
    core::media::lib::ByteReader reader(data, length);
    if (EnsureAvc().record.Parse(reader)) return true;
    kAvcLog(kLogError, "AVC stream head parse failure");
    return false;
}

void MetadatafromRTMP::parseAacSequenceHeader(const uint8_t* data, size_t length) {
    if (length < 2) return;
    EnsureAudio().ParseRaw(data, length);
}

}  // namespace logic::rtlstream
