#include "engine/logic/rtlstream/PeerDetector.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/logic/base/Peer.h"

namespace logic::rtlstream {
namespace {

using namespace core::common;

constexpr LogScope kPeerDetectorLog("logic::rtlstream::Channel::PeerFilter");

}  // namespace

Channel::PeerDetector::PeerDetector(Channel& channel) : channel_(channel) {
    const std::vector<uint32_t> ids(channel.ChannelIds());
    setChannels(static_cast<uint32_t>(ids.size()), ids.data());
}

Channel::PeerDetector::~PeerDetector() = default;

bool Channel::PeerDetector::isSubStreamSupported() const { return channel_.isSubStreamSupported(); }
bool Channel::PeerDetector::isMultiThreaded() const { return channel_.isMultiThreaded(); }
bool Channel::PeerDetector::isPayloadBufAccepted() const { return channel_.isPayloadBufAccepted(); }

bool Channel::PeerDetector::Start(const std::shared_ptr<base::Peer>& peer, uint64_t mark) {
    kPeerDetectorLog(kLogInfo, "Start detect heading peer %ld for substream, mark %d",
                     static_cast<long>(peer->serialNumber()), peer->stream().subStream);
    mark_ = mark;
    subStream_ = peer->stream().subStream;
    if (!channel_.SendCommand(*peer, kRequest, static_cast<uint32_t>(mark), peer->stream().subStream, this, true)) {
        return false;
    }
    peer_ = peer;
    peer->StartSpeedWindow();
    ++peer->mutableStream().commandsSent;
    return true;
}

void Channel::PeerDetector::Accept() {
    if (!peer_) return;
    channel_.SendCommand(*peer_, kSetOutput, 0, peer_->stream().subStream, channel_.Adapter(), true);
    const int64_t now = GetTickMicroseconds();
    peer_->SampleSpeed(now);
    peer_->StartSpeedWindow();
    peer_.reset();
}

void Channel::PeerDetector::stop() {
    if (!peer_) return;
    channel_.SendCommand(*peer_, kDetach, 0, peer_->stream().subStream, channel_.Adapter(), false);
    peer_->SampleSpeed(GetTickMicroseconds());
    ++peer_->mutableStream().commandsSent;
    peer_.reset();
}

void Channel::PeerDetector::pushPayload(const base::SharedPayloadBuffer& frame, uint32_t index, uint32_t timestamp,
                                        int32_t subStream) {
    mark_ = timestamp;
    if (peer_ && frame) peer_->AddReceivedBytes(static_cast<int64_t>(frame->size()));
    // The sub-stream on trial still comes from its provider or the CDN: a
    // copy of a frame the channel has had would reach the outputs twice,
    // and late. Frames ahead of that source are not wasted.
    if (channel_.DeliveredUpTo(subStream_, timestamp)) return;
    channel_.pushPayload(frame, index, timestamp, subStream);
}

}  // namespace logic::rtlstream
