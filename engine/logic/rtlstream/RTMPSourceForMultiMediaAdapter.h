#pragma once
#include <functional>
#include <map>
#include <memory>

#include "engine/core/media/Media.h"

namespace logic::rtlstream {

// Hands one real-time source to any number of outputs. It remembers what a
// late joiner needs before it can decode (the track layout, the metadata, the
// last video and audio sequence headers) and gives each output these once,
// before that output's first frame; every frame then goes to every output.
// It never owns its outputs: whoever adds one removes it before destroying
// it. Engine thread only.
class RTMPSourceForMultiMediaAdapter : public base::Media {
public:
    // Delivery flags of one output.
    enum : uint32_t {
        kMetadataGiven = 0x01,
        kVideoHeaderGiven = 0x02,
        kAudioHeaderGiven = 0x04,
        kPrimed = 0x08,
        kChannelsGiven = 0x10,
    };

    RTMPSourceForMultiMediaAdapter();
    ~RTMPSourceForMultiMediaAdapter() override;

    void AddOutput(base::Media* output);
    void RemoveOutput(base::Media* output);
    bool HasOutput(base::Media* output) const { return outputs_.count(output) != 0; }
    size_t OutputCount() const { return outputs_.size(); }
    // A callback that takes output out of this adapter, and does nothing once
    // the adapter is gone: an output may outlive the channel it was given to.
    std::function<void()> MakeRemoveCallback(base::Media* output);

    void setChannels(uint32_t count, const uint32_t* ids) override;
    using base::Media::updateMeta;
    void updateMeta(const uint8_t* data, size_t length) override;
    using base::Media::pushPayload;
    void pushPayload(const uint8_t* data, size_t length, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override;
    void onQualityWarning(const base::QualityWarning* warning) override;
    void stop() override;

protected:
    // The last sequence headers kept for late joiners; empty until one passed.
    const base::SharedPayloadBuffer& VideoHeader() const { return videoHeader_; }
    const base::SharedPayloadBuffer& AudioHeader() const { return audioHeader_; }

private:
    void SendPreamble(base::Media* output, uint32_t& flags);
    void SendHeaders(base::Media* output, uint32_t& flags, uint32_t timestamp);
    void Keep(base::SharedPayloadBuffer& copy, const uint8_t* data, size_t length, uint32_t givenFlag);
    void GiveChannels(base::Media* output);

    std::map<base::Media*, uint32_t> outputs_;
    base::SharedPayloadBuffer metadata_;
    base::SharedPayloadBuffer videoHeader_;
    base::SharedPayloadBuffer audioHeader_;
    // Expires with the adapter; remove callbacks check it.
    std::shared_ptr<RTMPSourceForMultiMediaAdapter*> lifeToken_;
};

}  // namespace logic::rtlstream
