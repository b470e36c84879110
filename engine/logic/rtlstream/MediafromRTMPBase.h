#pragma once
#include <cstdint>
#include <string>

#include "engine/core/media/Media.h"
#include "engine/core/media/lib/FlvTagHeaders.h"
#include "engine/logic/rtlstream/MetadatafromRTMP.h"

namespace logic::rtlstream {

// The base of the outputs that need elementary streams: takes RTMP audio and
// video message bodies, waits for a key frame, skips a window of lost
// frames, turns H.264 into Annex B units and AAC into ADTS frames, and hands
// its subclass one complete frame at a time.
class MediafromRTMPBase : public base::Media {
public:
    MediafromRTMPBase();
    ~MediafromRTMPBase() override;

    using base::Media::updateMeta;
    void updateMeta(const uint8_t* data, size_t length) override;
    using base::Media::pushPayload;
    void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override;
    void onQualityWarning(const base::QualityWarning* warning) override;

protected:
    virtual bool initOutput() = 0;
    virtual void onAudioFrame() = 0;
    virtual void onVideoFrame() = 0;
    virtual void onMetaUpdated() {}
    virtual void onAACFrame(const uint8_t* data, size_t length);
    virtual void onAVCSequenceHeader(const uint8_t* data, size_t length);
    virtual void onAVCVideoUnit(const uint8_t* data, size_t length);
    // The audio's sampling rate in Hz: the description's, or the FLV tag's
    // own when no sequence header gave one; 0 without audio.
    uint32_t AudioSampleRate() const;

    MetadatafromRTMP meta;
    std::string videoInfo;
    std::string audioHeaderTag;
    bool outputReady = false;
    bool keyFrameSeen = true;
    bool lossWindowActive = false;
    uint32_t lossWindowStart = 0;
    uint32_t lossWindowEnd = 0;
    uint32_t baseTime = 0;
    core::media::lib::FlvVideoTagHeader videoHeader;
    uint32_t videoTime = 0;  // milliseconds after baseTime
    bool firstNal = true;
    std::string videoFrame;
    core::media::lib::FlvAudioTagHeader audioHeader;
    uint32_t audioTime = 0;  // milliseconds after baseTime
    std::string audioFrame;

private:
    void PushVideo(const uint8_t* data, size_t length, uint32_t timestamp);
    void PushAudio(const uint8_t* data, size_t length, uint32_t timestamp);
    // False when the frame at timestamp falls in the loss window.
    bool PassLossWindow(uint32_t timestamp);
    void SplitAvcUnits(const uint8_t* data, size_t length);
};

}  // namespace logic::rtlstream
