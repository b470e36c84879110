#include "engine/logic/rtlstream/MediafromRTMPBase.h"

#include "engine/core/common/Log.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/media/lib/Adts.h"
#include "engine/core/media/lib/NalUnitReader.h"

using core::media::lib::ByteReader;
using core::media::lib::FlvAudioTagHeader;
using core::media::lib::FlvVideoTagHeader;

namespace logic::rtlstream {
namespace {

using namespace core::common::log_names;
constexpr core::common::LogScope kMediafromRTMPBaseLog{"logic::rtlstream::MediafromRTMPBase"};

// a after b in 32-bit wrapping time.
bool IsAfter(uint32_t a, uint32_t b) { return b < a || a + 0x7FFFFFFFu < b; }

// FLV sound rates by the tag's 2 rate bits.
constexpr uint32_t kFlvRates[] = {5500, 11025, 22050, 44100};

}  // namespace

MediafromRTMPBase::MediafromRTMPBase() = default;
MediafromRTMPBase::~MediafromRTMPBase() = default;

void MediafromRTMPBase::updateMeta(const uint8_t* data, size_t length) {
    const bool hadVideo = meta.video != nullptr;
    meta.updateMeta(data, length);
    if (!hadVideo && meta.video) keyFrameSeen = false;
    onMetaUpdated();
    if (!outputReady) outputReady = initOutput();
}

void MediafromRTMPBase::pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                                    int32_t /*subStream*/) {
    if (!CheckChannelIndex(index) || length == 0) return;
    const uint32_t id = ChannelIds()[index];
    if (IsVideoId(id)) PushVideo(data, length, timestamp);
    if (IsAudioId(id)) PushAudio(data, length, timestamp);
}

void MediafromRTMPBase::PushVideo(const uint8_t* data, size_t length, uint32_t timestamp) {
    if (length < FlvVideoTagHeader::SizeFor(data[0])) return;
    ByteReader reader(data, length);
    videoHeader.Parse(reader);
    const uint8_t* payload = reader.cursor;
    const size_t payloadLength = reader.Remaining();
    const bool avc = videoHeader.codecId == FlvVideoTagHeader::kCodecAvc;
    if ((avc && videoHeader.avcPacketType == 0) || (!avc && videoHeader.frameType == FlvVideoTagHeader::kInfoFrame)) {
        videoInfo.assign(reinterpret_cast<const char*>(payload), payloadLength);
        if (avc) meta.parseAvcSequenceHeader(payload, payloadLength);
        keyFrameSeen = false;
        kMediafromRTMPBaseLog(kLogInfo, "Stream video information packet updated");
        return;
    }
    if (!meta.video || !outputReady) return;
    if (!PassLossWindow(timestamp)) return;
    videoFrame.clear();
    if (keyFrameSeen) {
        videoTime = timestamp - baseTime;
    } else {
        if (videoHeader.frameType != FlvVideoTagHeader::kKeyFrame) return;
        keyFrameSeen = true;
        baseTime = timestamp;
        videoTime = 0;
        if (avc) onAVCSequenceHeader(reinterpret_cast<const uint8_t*>(videoInfo.data()), videoInfo.size());
        kMediafromRTMPBaseLog(kLogInfo, "Video recv first key frame");
    }
    if (avc) {
        SplitAvcUnits(payload, payloadLength);
    } else {
        videoFrame.assign(reinterpret_cast<const char*>(payload), payloadLength);
    }
    onVideoFrame();
}

void MediafromRTMPBase::SplitAvcUnits(const uint8_t* data, size_t length) {
    const auto* avc = meta.Avc();
    const int lengthSize = avc != nullptr ? avc->record.lengthSizeMinusOne + 1 : 4;
    core::media::lib::NalUnitReader units(data, length, lengthSize);
    firstNal = true;
    for (units.Next(); units.valid; units.Next()) {
        onAVCVideoUnit(units.unitStart, units.unitLength);
        firstNal = false;
    }
}

bool MediafromRTMPBase::PassLossWindow(uint32_t timestamp) {
    if (!lossWindowActive || !IsAfter(timestamp, lossWindowStart)) return true;
    if (!IsAfter(timestamp, lossWindowEnd)) return false;
    kMediafromRTMPBaseLog(kLogInfo, "Video has passed losting frame region");
    lossWindowActive = false;
    keyFrameSeen = false;
    return true;
}

void MediafromRTMPBase::PushAudio(const uint8_t* data, size_t length, uint32_t timestamp) {
    const bool aac = (data[0] >> 4) == FlvAudioTagHeader::kFormatAac;
    if (aac && length < 2) return;
    ByteReader reader(data, length);
    audioHeader.Parse(reader);
    const uint8_t* payload = reader.cursor;
    const size_t payloadLength = reader.Remaining();
    if (aac && audioHeader.aacPacketType == 0) {
        meta.parseAacSequenceHeader(payload, payloadLength);
        audioHeaderTag.assign(reinterpret_cast<const char*>(data), length);
        if (!meta.video) baseTime = timestamp;
        return;
    }
    if (!meta.audio || !outputReady || !keyFrameSeen) return;
    audioTime = timestamp - baseTime;
    if (aac) {
        onAACFrame(payload, payloadLength);
    } else {
        audioFrame.assign(reinterpret_cast<const char*>(payload), payloadLength);
    }
    onAudioFrame();
}

void MediafromRTMPBase::onQualityWarning(const base::QualityWarning* warning) {
    base::Media::onQualityWarning(warning);
    if (warning == nullptr ||
        (warning->channel != -1 && !IsVideoId(getChannelId(static_cast<uint32_t>(warning->channel))))) {
        kMediafromRTMPBaseLog(kLogWarning, "Get unrecognized desc");
        return;
    }
    if (warning->kind == 1) {
        if (!lossWindowActive) {
            lossWindowActive = true;
            lossWindowStart = warning->timestamp;
            lossWindowEnd = warning->timestamp + 5000;
            kMediafromRTMPBaseLog(kLogInfo, "Set frame lost window from %d", static_cast<int>(lossWindowStart));
        } else if (IsAfter(lossWindowStart, warning->timestamp)) {
            lossWindowStart = warning->timestamp;
            kMediafromRTMPBaseLog(kLogInfo, "Update frame lost window to start from %d",
                                  static_cast<int>(lossWindowStart));
        }
    } else if (warning->kind == 0 && lossWindowActive) {
        lossWindowEnd = warning->timestamp;
        kMediafromRTMPBaseLog(kLogInfo, "Update frame lost window to end after %d", static_cast<int>(lossWindowEnd));
    }
}

uint32_t MediafromRTMPBase::AudioSampleRate() const {
    if (!meta.audio) return 0;
    const uint32_t rate = meta.audio->GetSampleRate();
    return rate != 0 ? rate : kFlvRates[audioHeader.soundRate & 3];
}

void MediafromRTMPBase::onAACFrame(const uint8_t* data, size_t length) {
    core::media::lib::AacAudioConfig config = *meta.audio;
    // Without a sequence header the FLV tag's own bits describe the audio.
    if (config.sampling == core::media::lib::AacAudioConfig::kSamplingUnset) config.sampling = AudioSampleRate();
    if (config.channels == 0) config.channels = audioHeader.soundType != 0 ? 2 : 1;
    uint8_t header[core::media::lib::adts::kHeaderSize];
    core::media::lib::adts::Write(core::media::lib::adts::Init(config, length), header, sizeof(header));
    audioFrame.assign(reinterpret_cast<const char*>(header), sizeof(header));
    audioFrame.append(reinterpret_cast<const char*>(data), length);
}

void MediafromRTMPBase::onAVCSequenceHeader(const uint8_t* /*data*/, size_t /*length*/) {
    if (const auto* avc = meta.Avc()) avc->record.ToAnnexB(videoFrame);
}

void MediafromRTMPBase::onAVCVideoUnit(const uint8_t* data, size_t length) {
    static const char kLongStart[] = {0, 0, 0, 1};
    if (firstNal) {
        videoFrame.append(kLongStart, 4);
    } else {
        videoFrame.append(kLongStart + 1, 3);
    }
    videoFrame.append(reinterpret_cast<const char*>(data), length);
}

}  // namespace logic::rtlstream
