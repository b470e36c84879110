#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/media/Media.h"
#include "engine/logic/rtlstream/Channel.h"

namespace logic::rtlstream {

// One trial of a P2P peer: the peer is asked for its sub-stream from the
// play time on, with this detector as the receiver. Those of its frames the
// channel has not had from another source reach the channel; mark follows
// the newest of them all, so the channel can tell whether the peer keeps up.
// Engine thread only.
class Channel::PeerDetector : public base::Media {
public:
    explicit PeerDetector(Channel& channel);
    ~PeerDetector() override;

    // Asks peer for its sub-stream from mark on. False when the session
    // refused the request: the detector then has no peer.
    bool Start(const std::shared_ptr<base::Peer>& peer, uint64_t mark);
    // The peer passed: its frames go to the channel directly from now on.
    void Accept();
    // Ends the trial: the peer stops sending.
    void stop() override;

    bool isSubStreamSupported() const override;
    bool isMultiThreaded() const override;
    bool isPayloadBufAccepted() const override;
    using base::Media::pushPayload;
    void pushPayload(const base::SharedPayloadBuffer& frame, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override;

    const std::shared_ptr<base::Peer>& peer() const { return peer_; }
    uint64_t mark() const { return mark_; }
    // The sub-stream on trial; -1 before Start.
    int32_t subStream() const { return subStream_; }

private:
    Channel& channel_;
    std::shared_ptr<base::Peer> peer_;
    uint64_t mark_ = 0;  // ms of the newest frame received
    int32_t subStream_ = -1;
};

}  // namespace logic::rtlstream
