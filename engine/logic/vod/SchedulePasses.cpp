#include "engine/logic/vod/SchedulePasses.h"

#include <algorithm>

#include "engine/core/storage/Bucket.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/MetaSegment.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Session.h"

namespace logic::vod {

using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

SchedulePasses::SchedulePasses(base::Channel& channel, Rules rules) : channel_(channel), rules_(rules) {}

protocol::base::Message::Request SchedulePasses::MakeRequest(bool urgent, int64_t segmentId, const MetaPiece& piece) {
    protocol::base::Message::Request request;
    request.urgent = urgent;
    request.segmentId = segmentId;
    request.pieceId = piece.id;
    request.pieceType = piece.type;
    request.checksum = piece.checksum;
    return request;
}

// The share of the segment's duration (µs) the piece carries by its size.
int64_t SchedulePasses::MediaTimeOf(const MetaSegment& segment, const MetaPiece& piece) {
    if (segment.size < 1 || segment.duration < 1) return 0;
    return static_cast<int64_t>(static_cast<double>(segment.duration) *
                                (static_cast<double>(piece.size) / segment.size) * 1000);
}

// A piece of unknown size may take the whole urgent size, a sized one half of it.
int64_t SchedulePasses::StableTimeout(const MetaPiece& piece) const {
    const int64_t seconds =
        piece.size < 1 ? channel_.context_.GetTuning().p2pUrgentSize : channel_.context_.GetTuning().p2pUrgentSize / 2;
    return seconds * 1000000;
}

void SchedulePasses::SendToPeer(const std::shared_ptr<base::Peer>& peer, const protocol::base::Message& message,
                                int64_t segmentId, int64_t now) {
    if (peer->pendingRequestCount() < 1) peer->setFirstPendingSegmentId(segmentId);
    peer->setLastRequestTime(now);
    peer->setPendingRequestCount(peer->pendingRequestCount() + static_cast<int32_t>(message.requests.size()));
    peer->CountSentMessage(message);
    if (peer->session()) peer->session()->SendMessage(message);
}

// Later pieces of one message start later by the media time the pieces in
// front of them carry, so their time-outs follow the playing order.
int32_t SchedulePasses::RequestSegmentFromStable(const std::shared_ptr<base::Peer>& peer, MetaSegment& segment,
                                                 int64_t now, size_t limit, bool& inFlight, bool& peerUsed) {
    protocol::base::Message message;
    int64_t delay = 0;
    int32_t sent = 0;
    for (MetaPiece& piece : segment.pieces) {
        if (piece.completedTime > 0) continue;
        if (piece.receiveByStable && piece.receiveStartTime + StableTimeout(piece) > now) {
            inFlight = true;
            break;
        }
        if (piece.leftToPeersUntil > now) continue;
        delay += MediaTimeOf(segment, piece);
        message.requests.push_back(MakeRequest(true, segment.id, piece));
        piece.receiveByStable = true;
        piece.receiveStartTime = now + delay;
        piece.receivePeer = peer->serialNumber();
        if (segment.startReceiveTime == 0) segment.startReceiveTime = now;
        if (limit > 0 && message.requests.size() >= limit) {
            peerUsed = true;
            break;
        }
    }
    if (message.requests.empty()) return 0;
    sent = static_cast<int32_t>(message.requests.size());
    SendToPeer(peer, message, segment.id, now);
    if (rules_.stablePeerPerSegment) peerUsed = true;
    return sent;
}

void SchedulePasses::RefreshPeers(int64_t now) {
    channel_.ReleaseTimedOutPieces(now);
    channel_.CheckPeerTimeouts(now);
    channel_.ShareRangesWithPeers(now);
    channel_.player_.fullScheduleTime = now;
    const auto faster = [](const std::shared_ptr<base::Peer>& a, const std::shared_ptr<base::Peer>& b) {
        return base::Peer::Before(*a, *b);
    };
    channel_.peers_.stablePeers.sort(faster);
    channel_.peers_.otherPeers.sort(faster);
    channel_.UpdateStateRates();
}

int64_t SchedulePasses::UpdateUrgentWindow(bool actualTimes) {
    std::vector<MetaSegment>& segments = channel_.meta_.segments;
    const int64_t urgentId = channel_.player_.urgentSegmentId;
    const int64_t index = urgentId >= 0 ? channel_.meta_.FindSegmentIndex(urgentId) : -1;
    if (index < 0) return -1;
    const MetaSegment& urgent = segments[static_cast<size_t>(index)];
    channel_.context_.SetPlayingPosition(
        static_cast<int32_t>((actualTimes ? urgent.startTimeActual : urgent.startTime) / 1000));
    const int64_t windowLength = static_cast<int64_t>(channel_.context_.GetTuning().p2pUrgentSize) * 1000;
    channel_.player_.urgentSegmentEndId = urgentId;
    int64_t summed = 0;
    for (size_t i = static_cast<size_t>(index); i < segments.size(); ++i) {
        if (summed >= windowLength && channel_.player_.urgentSegmentEndId > urgentId) break;
        channel_.player_.urgentSegmentEndId = segments[i].id;
        summed += segments[i].duration;
    }
    return index;
}

int32_t SchedulePasses::ScheduleStable(int64_t startIndex, int64_t budget, int64_t now,
                                       const std::function<void(const MetaSegment&)>& visit) {
    std::vector<MetaSegment>& segments = channel_.meta_.segments;
    std::shared_ptr<base::Peer> peer = channel_.FindIdleStablePeer();
    if (startIndex < 0 || static_cast<size_t>(startIndex) >= segments.size() || budget < 1) return 0;
    int32_t count = 0;
    int64_t summed = 0;
    bool inFlight = false;
    for (size_t i = static_cast<size_t>(startIndex); i < segments.size() && summed < budget; ++i) {
        MetaSegment& segment = segments[i];
        summed += segment.duration;
        if (visit) visit(segment);
        if (segment.completedTime > 0 || !peer || inFlight) continue;
        bool peerUsed = false;
        count += RequestSegmentFromStable(peer, segment, now, kMaxStableRequests, inFlight, peerUsed);
        if (peerUsed) peer.reset();
    }
    return count;
}

int32_t SchedulePasses::RequestSegmentFromOtherPeers(bool slow, int32_t count, int32_t limit, MetaSegment& segment,
                                                     int64_t now) {
    const int64_t holdTime = static_cast<int64_t>(channel_.context_.GetTuning().p2pUrgentSize / 2) * 1000000;
    for (MetaPiece& piece : segment.pieces) {
        if (count >= limit) break;
        if (piece.completedTime > 0 || piece.size < 1) continue;
        if (piece.receiveStartTime + holdTime > now && !(piece.receiveByStable && slow)) continue;
        const std::shared_ptr<base::Peer> peer = channel_.FindOtherPeerForPiece(piece.type, piece.id);
        if (!peer) continue;
        RequestPieceFromOther(peer, segment.id, piece, now);
        ++count;
    }
    return count;
}

void SchedulePasses::RequestPieceFromOther(const std::shared_ptr<base::Peer>& peer, int64_t segmentId, MetaPiece& piece,
                                           int64_t now) {
    protocol::base::Message message;
    message.requests.push_back(MakeRequest(false, segmentId, piece));
    piece.receiveByOther = true;
    piece.receivePeer = peer->serialNumber();
    piece.receiveStartTime = now;
    peer->setFirstPendingSegmentId(segmentId);
    peer->setInFlightPiece(piece);
    peer->setLastRequestTime(now);
    peer->CountSentMessage(message);
    if (peer->session()) peer->session()->SendMessage(message);
}

bool SchedulePasses::AnyOtherPeerHolds(const MetaPiece& piece) const {
    for (const std::shared_ptr<base::Peer>& peer : channel_.peers_.otherPeers) {
        if (peer->failureCount() <= base::Channel::kMaxPeerFailures && peer->HasPiece(piece.type, piece.id))
            return true;
    }
    return false;
}

// A peer holding part of a segment is most likely receiving the rest of it.
bool SchedulePasses::AnyOtherPeerReceives(const MetaSegment& segment) const {
    for (const MetaPiece& piece : segment.pieces) {
        if (AnyOtherPeerHolds(piece)) return true;
    }
    return false;
}

// A piece counts as needed by the player once the media in front of it in
// the window has played, but never sooner than a peer can be expected to
// answer.
int64_t SchedulePasses::ScheduleWindowFromOthers(int64_t startIndex, int64_t budget, int64_t now) {
    std::vector<MetaSegment>& segments = channel_.meta_.segments;
    int64_t wakeAt = 0;
    if (startIndex < 0 || channel_.peers_.otherPeers.empty()) return wakeAt;
    int32_t count = channel_.CountBusyOtherPeers();
    const int32_t limit = channel_.context_.GetTuning().p2pMaxParallelRequestPieces;
    int64_t summed = 0;
    int64_t ahead = 0;  // µs of media in front of the piece
    for (size_t i = static_cast<size_t>(startIndex); i < segments.size() && summed < budget; ++i) {
        MetaSegment& segment = segments[i];
        summed += segment.duration;
        const bool peerReceives = !segment.cdnOnly && AnyOtherPeerReceives(segment);
        for (MetaPiece& piece : segment.pieces) {
            ahead += MediaTimeOf(segment, piece);
            if (piece.completedTime > 0 || segment.cdnOnly) continue;
            if (piece.receiveByStable && piece.receiveStartTime > 0) continue;
            const bool atPeer = piece.receiveByOther && piece.receiveStartTime > 0;
            if (atPeer || AnyOtherPeerHolds(piece)) {
                if (piece.leftToPeersUntil == 0) piece.leftToPeersUntil = now + std::max(kPeerAnswerTime, ahead);
            } else if (peerReceives) {
                // Still on its way to a peer (or declined by it): worth a short wait only.
                const int64_t shortWait = now + kPeerAnswerTime;
                if (piece.leftToPeersUntil == 0 || piece.leftToPeersUntil > shortWait)
                    piece.leftToPeersUntil = shortWait;
            } else {
                piece.leftToPeersUntil = 0;
                continue;
            }
            if (piece.leftToPeersUntil <= now) continue;
            if (wakeAt == 0 || piece.leftToPeersUntil < wakeAt) wakeAt = piece.leftToPeersUntil;
            if (atPeer || count >= limit) continue;
            const std::shared_ptr<base::Peer> peer = channel_.FindOtherPeerForPiece(piece.type, piece.id);
            if (!peer) continue;
            RequestPieceFromOther(peer, segment.id, piece, now);
            if (segment.startReceiveTime == 0) segment.startReceiveTime = now;
            ++count;
        }
    }
    return wakeAt;
}

// Forward from the start, other peers take the segments beyond the stable
// window (or all when the CDN is slow); backward, the holes left behind.
int32_t SchedulePasses::ScheduleOthers(int64_t startIndex, bool hasUrgent, int64_t now) {
    std::vector<MetaSegment>& segments = channel_.meta_.segments;
    if (channel_.peers_.otherPeers.empty() || segments.empty()) return 0;
    int32_t count = channel_.CountBusyOtherPeers();
    const core::supernode::Context& context = channel_.context_;
    const int32_t limit = channel_.player_.urgentIncompleteCount > 0 ? context.GetTuning().p2pMaxUrgentRequestPieces
                                                                     : context.GetTuning().p2pMaxParallelRequestPieces;
    const std::shared_ptr<core::storage::Bucket> bucket = channel_.GetBucket();
    if (startIndex < 0) return count;
    const int64_t window = channel_.GetUrgentDuration(channel_.GetEnvironment().IsMobileNetwork() ? 1500 : 2000);
    const bool slow = channel_.IsStableSlow();
    if (count >= limit) return count;
    const uint64_t capacity = bucket ? bucket->GetCapacity() : 0;
    const uint64_t maxBlocks = bucket ? bucket->GetMaxBlockCount() : 0;
    int64_t first = -1;
    int64_t duration = 0;
    uint64_t size = 0;
    for (size_t k = 0; static_cast<size_t>(startIndex) + k < segments.size() && count < limit; ++k) {
        const size_t index = static_cast<size_t>(startIndex) + k;
        MetaSegment& segment = segments[index];
        duration += segment.duration;
        if (segment.size >= 1) {
            size += static_cast<uint64_t>(segment.size);
            if (size > capacity * 2 / 3 || k + 6 > maxBlocks) break;
        } else if (k >= 10) {
            break;
        }
        if (segment.cdnOnly) continue;
        if (!(duration > window || slow || (rules_.othersWithoutUrgent && !hasUrgent))) continue;
        if (first < 0) first = static_cast<int64_t>(index);
        count = RequestSegmentFromOtherPeers(slow, count, limit, segment, now);
        if (channel_.player_.urgentIncompleteCount >= 1 && channel_.player_.urgentSegmentEndId >= 0 &&
            segment.id >= channel_.player_.urgentSegmentEndId) {
            break;
        }
    }
    if (first < 0 && rules_.backFromLastSegment) first = static_cast<int64_t>(segments.size()) - 1;
    for (int64_t j = first; j >= startIndex && count < limit; --j) {
        MetaSegment& segment = segments[static_cast<size_t>(j)];
        if (segment.completedTime > 0 || (rules_.backSkipsCdnOnly && segment.cdnOnly)) continue;
        count = RequestSegmentFromOtherPeers(slow, count, limit, segment, now);
    }
    return count;
}

}  // namespace logic::vod
