// How pieces move through a channel: the ranges it announces, the peers'
// ranges and requests, pieces arriving and being verified and stored,
// requests that time out, and segment data read for the local server.
#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/storage/CacheBucket.h"
#include "engine/core/storage/Pool.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/BlockRequestSchedule.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/EventListener.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Session.h"
#include "engine/tools/collector/AdMonitorReport.h"
#include "engine/tools/collector/ReportClient.h"
#include "platform/foundation/Post.h"

namespace logic::base {

using core::common::GetPieceTypeName;
using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::MetaPiece;
using core::supernode::MetaSegment;
using protocol::base::Message;

namespace {

constexpr LogScope kChannelPieceFlowLog{"logic::base::Channel"};

constexpr int64_t kMaxRangeIds = 80001;
constexpr int64_t kOwnerRecountInterval = 1000000;  // µs

const char* ProtocolName(const Peer& peer) { return peer.session() ? peer.session()->GetProtocolName() : "unknown"; }
const char* AddressOf(const Peer& peer) { return peer.session() ? peer.session()->addressText.c_str() : ""; }
const char* RemoteIdOf(const Peer& peer) { return peer.session() ? peer.session()->remoteId.c_str() : ""; }
int32_t ProtocolOf(const Peer& peer) { return peer.session() ? peer.session()->GetProtocolType() : 0; }
bool IsCdnPeer(const Peer& peer) { return peer.session() && peer.session()->IsCdn(); }
int32_t TerminalOf(Peer& peer) { return peer.session() ? peer.session()->GetTerminalType() : 0; }

// Appends a piece's bytes from its segment block; a piece of unknown size
// is the whole block.
void AppendPieceData(core::storage::Bucket& bucket, const std::string& key, const MetaPiece& piece, std::string& out) {
    if (piece.size <= 0) {
        std::string block;
        bucket.ReadString(key, 0, block);
        out += block;
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(piece.size));
    const int64_t read =
        bucket.Read(key, static_cast<uint64_t>(piece.offset), out.data() + at, static_cast<uint64_t>(piece.size));
    out.resize(at + static_cast<size_t>(std::max<int64_t>(read, 0)));
}

void ReleasePiece(MetaPiece& piece) {
    piece.receiveByStable = false;
    piece.receiveByOther = false;
    piece.receivePeer = 0;
    piece.receiveStartTime = 0;
}

}  // namespace

// Runs of completed pieces per type; they continue across segments.
void Channel::BuildRangesMessage(Message& message) {
    message.ranges.clear();
    if (!context_.GetTuning().p2pUploadEnabled || !GetEnvironment().P2pUploadEnabled()) {
        message.ranges.push_back(Message::Range{MetaPiece::kTypeTn, 1, 0});
        return;
    }
    Message::Range open[2] = {{MetaPiece::kTypeTn, 0, -1}, {MetaPiece::kTypePn, 0, -1}};
    for (const MetaSegment& segment : meta_.segments) {
        if (segment.direct) continue;
        for (const MetaPiece& piece : segment.pieces) {
            Message::Range& run = open[piece.type == MetaPiece::kTypePn ? 1 : 0];
            if (piece.completedTime > 0) {
                if (run.start < 0) run.start = piece.id;
                run.count = static_cast<int32_t>(std::max<int64_t>(piece.id - run.start + 1, 1));
            } else {
                if (run.start >= 0) message.ranges.push_back(run);
                run.start = -1;
                run.count = 0;
            }
        }
    }
    for (const Message::Range& run : open) {
        if (run.start >= 0) message.ranges.push_back(run);
    }
}

const Message& Channel::CurrentRanges() {
    if (peers_.rangesStale) {
        peers_.rangesStale = false;
        BuildRangesMessage(peers_.rangesMessage);
    }
    return peers_.rangesMessage;
}

void Channel::ShareRangesWithPeers(int64_t now) {
    const int64_t interval = static_cast<int64_t>(context_.GetTuning().p2pShareRangeInterval) * 1000000;
    for (const std::shared_ptr<Peer>& peer : peers_.otherPeers) {
        if (peer->lastRangeSendTime() + interval > now || !peer->session()) continue;
        if (CurrentRanges().ranges.empty()) return;
        SendRanges(now, *peer);
    }
}

void Channel::SendRanges(int64_t now, Peer& peer) {
    peer.setLastRangeSendTime(now);
    peer.CountSentMessage(CurrentRanges());
    peer.session()->SendMessage(CurrentRanges());
}

int32_t Channel::OnPeerRanges(int64_t now, const std::shared_ptr<Peer>& peer, const Message& message) {
    peer->HasBits(0).Reset(true);
    peer->HasBits(1).Reset(true);
    int32_t learned = 0;
    for (const Message::Range& range : message.ranges) {
        const int64_t count = std::min<int64_t>(std::max<int32_t>(range.count, 0), kMaxRangeIds);
        core::supernode::Bitmap& bits = peer->HasBits(range.pieceType == MetaPiece::kTypeTn ? 0 : 1);
        for (int64_t k = 0; k < count; ++k) {
            if (!bits.Set(range.start + k)) ++learned;
        }
    }
    const int64_t interval = static_cast<int64_t>(context_.GetTuning().p2pShareRangeInterval) * 1000000;
    if (GetEnvironment().P2pEnabled() && !message.ranges.empty() && peer->lastRangeSendTime() + interval < now &&
        !CurrentRanges().ranges.empty() && peer->session()) {
        SendRanges(now, *peer);
    }
    if (learned > 0 && now - player_.pieceOwnersCountTime > kOwnerRecountInterval) {
        player_.pieceOwnersCountTime = now;
        CountPieceOwners(true);
    }
    return learned;
}

void Channel::CountPieceOwners(bool fromPlayer) {
    const size_t first = fromPlayer && player_.playerSegmentIndex >= 0 ? PlayerIndex() : 0;
    for (size_t i = first; i < meta_.segments.size(); ++i) {
        MetaSegment& segment = meta_.segments[i];
        if (segment.direct) continue;
        for (MetaPiece& piece : segment.pieces) {
            piece.shareInRanges = static_cast<int32_t>(std::count_if(
                peers_.otherPeers.begin(), peers_.otherPeers.end(),
                [&piece](const std::shared_ptr<Peer>& peer) { return peer->HasPiece(piece.type, piece.id); }));
        }
    }
}

MetaSegment* Channel::FindResponseSegment(int64_t segmentId, int32_t pieceType, int64_t pieceId) {
    if (segmentId >= 0) return meta_.GetSegment(segmentId);
    const int64_t index = meta_.FindSegmentIndexByPieceId(pieceType, pieceId);
    return index < 0 ? nullptr : &meta_.segments[static_cast<size_t>(index)];
}

// A block that left the bucket (evicted) takes its segment's completion with it.
bool Channel::ResetIfEvicted(MetaSegment& segment, core::storage::Bucket* bucket) {
    if (segment.completedPieceCount <= 0) return false;
    if (bucket != nullptr && bucket->Exists(meta_.MakeSegmentKey(segment.id))) return false;
    segment.ResetReceiveState();
    peers_.stableCheckTime = 0;  // its pieces count again
    return true;
}

int32_t Channel::OnPeerRequests(int64_t now, const std::shared_ptr<Peer>& peer, const Message& message) {
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    Message answer;
    int64_t served = 0;
    for (const Message::Request& request : message.requests) {
        Message::Response& response = answer.responses.emplace_back();
        response.pieceId = request.pieceId;
        response.pieceType = request.pieceType;
        MetaSegment* segment = FindResponseSegment(request.segmentId, request.pieceType, request.pieceId);
        if (segment == nullptr || segment->direct) continue;
        const std::string key = meta_.MakeSegmentKey(segment->id);
        if (!bucket || !bucket->Exists(key)) {
            if (ResetIfEvicted(*segment, bucket.get())) BuildRangesMessage(peers_.rangesMessage);
            continue;
        }
        const int64_t index = segment->FindPieceIndex(request.pieceType, request.pieceId);
        if (index < 0) continue;
        const MetaPiece& piece = segment->pieces[static_cast<size_t>(index)];
        if (piece.completedTime <= 0) continue;
        response.segmentId = segment->id;
        response.pieceKey = piece.key;
        AppendPieceData(*bucket, key, piece, response.data);
        served += static_cast<int64_t>(response.data.size());
    }
    if (context_.GetTuning().p2pUploadLimit && peers_.schedule && peers_.schedule->Submit(now, peer, answer, served))
        return 0;
    const int32_t protocol = ProtocolOf(*peer);
    const int64_t count = static_cast<int64_t>(answer.responses.size());
    stats_.AddSent(protocol, count, served);
    traffic_.addUploadBytes(*reportClient_, protocol, TerminalOf(*peer), served, static_cast<int32_t>(count));
    peer->AddSent(count, served);
    peer->CountSentMessage(answer);
    if (peer->session()) peer->session()->SendMessage(answer);
    return 0;
}

bool Channel::VerifyResponse(Peer& peer, const MetaSegment& segment, const MetaPiece& piece, const std::string& data) {
    const bool sizeMatches = piece.size <= 0 || static_cast<size_t>(piece.size) == data.size();
    const bool verified = sizeMatches && (!GetEnvironment().GetSettings().verifyPiece ||
                                          meta_.VerifyPiece(piece, data.data(), data.size()));
    traffic_.addChecksumResult(*reportClient_, ProtocolOf(peer), verified ? 1 : 0, verified ? 0 : 1, true);
    if (verified) {
        peer.setConsecutiveBadCount(0);
        return true;
    }
    // A bad piece from the CDN is an error; peers may simply lag behind.
    kChannelPieceFlowLog(IsCdnPeer(peer) ? kLogError : kLogTrace,
                         "[%s]Verify piece size/checksum failed from session(%s://%s), peer id(%s), "
                         "segment(%ld), piece type(%s), id(%ld), size(%d/%d) for channel(%s)",
                         GetKindName(), ProtocolName(peer), AddressOf(peer), RemoteIdOf(peer),
                         static_cast<long>(segment.id), GetPieceTypeName(piece.type), static_cast<long>(piece.id),
                         static_cast<int>(data.size()), piece.size, id.c_str());
    peer.setLastReceiveSpeed(0);
    peer.setConsecutiveBadCount(peer.consecutiveBadCount() + 1);
    peer.setTotalInvalidErrors(peer.totalInvalidErrors() + 1);
    peer.SetBad(piece.type, piece.id, true);
    if (sizeMatches) peer.setTotalChecksumErrors(peer.totalChecksumErrors() + 1);
    return false;
}

int32_t Channel::OnPieceResponse(int64_t now, const std::shared_ptr<Peer>& peer, const Message& message) {
    int32_t result = 0;
    std::vector<VerifiedPiece> verified;
    verified.reserve(message.responses.size());
    for (const Message::Response& response : message.responses) {
        if (response.pieceId < 0) break;
        MetaSegment* segment = FindResponseSegment(response.segmentId, response.pieceType, response.pieceId);
        if (segment == nullptr) {
            kChannelPieceFlowLog(kLogError,
                                 "[%s]Response piece from session(%s://%s) segment not found for channel(%s), "
                                 "segment idx(%d), piece type(%s), id(%ld), drop it!",
                                 GetKindName(), ProtocolName(*peer), AddressOf(*peer), id.c_str(),
                                 static_cast<int>(response.segmentId), GetPieceTypeName(response.pieceType),
                                 static_cast<long>(response.pieceId));
            peer->setTotalInvalidErrors(peer->totalInvalidErrors() + 1);
            continue;
        }
        const int64_t index = segment->FindPieceIndex(response.pieceType, response.pieceId);
        if (index < 0) {
            kChannelPieceFlowLog(kLogError,
                                 "[%s]Response piece from session(%s://%s) piece not found for channel(%s), "
                                 "segment idx(%d), piece type(%s), id(%ld), idx(%d), drop it!",
                                 GetKindName(), ProtocolName(*peer), AddressOf(*peer), id.c_str(),
                                 static_cast<int>(segment->index), GetPieceTypeName(response.pieceType),
                                 static_cast<long>(response.pieceId), static_cast<int>(index));
            peer->setTotalInvalidErrors(peer->totalInvalidErrors() + 1);
            continue;
        }
        MetaPiece& piece = segment->pieces[static_cast<size_t>(index)];
        piece.receiveByStable = false;
        piece.receiveStartTime = 0;
        if (response.data.empty()) {
            // The peer does not hold it after all.
            peer->setConsecutiveBadCount(peer->consecutiveBadCount() + 1);
            peer->setTotalInvalidErrors(peer->totalInvalidErrors() + 1);
            peer->SetHas(piece.type, piece.id, false);
            if (IsCdnPeer(*peer)) peer->setLastReceiveSpeed(0);
            continue;
        }
        if (!VerifyResponse(*peer, *segment, piece, response.data)) continue;
        kChannelPieceFlowLog(
            kLogTrace, "[%s]Received piece from %s://%s, %s/%ld/%s/%ld, %d/%d, peer id(%s) for channel(%s)",
            GetKindName(), ProtocolName(*peer), AddressOf(*peer), id.c_str(), static_cast<long>(segment->id),
            GetPieceTypeName(piece.type), static_cast<long>(piece.id), static_cast<int>(index + 1),
            static_cast<int>(segment->pieces.size()), RemoteIdOf(*peer), id.c_str());
        verified.push_back({segment, &piece, &response.data});
    }
    StorePieces(now, *peer, verified, result);
    if (!message.responses.empty()) {
        peer->setFailureCount(0);
        peer->setPendingRequestCount(
            std::max<int32_t>(peer->pendingRequestCount() - static_cast<int32_t>(message.responses.size()), 0));
        peer->mutableInFlightPiece().receiveStartTime = 0;
        if (peer->consecutiveBadCount() <= 0) peer->RefreshReceiveSpeed(now);
    }
    return result;
}

// Pieces that follow each other in one segment go into its block with one
// write; a run the block does not take is stored piece by piece, each as it
// fares.
void Channel::StorePieces(int64_t now, Peer& peer, const std::vector<VerifiedPiece>& pieces, int32_t& result) {
    for (size_t first = 0; first < pieces.size();) {
        size_t end = first + 1;
        while (end < pieces.size() && FollowsInBlock(pieces[end - 1], pieces[end])) ++end;
        if (end - first >= 2 && WritePieceRun(pieces, first, end, result)) {
            for (size_t i = first; i < end; ++i) {
                NotePieceWritten(now, peer, *pieces[i].segment, *pieces[i].piece, pieces[i].data->size(), result);
            }
        } else {
            for (size_t i = first; i < end; ++i) {
                StorePiece(now, peer, *pieces[i].segment, *pieces[i].piece, *pieces[i].data, result);
            }
        }
        first = end;
    }
}

// Whole pieces of known size at adjacent offsets of one segment.
bool Channel::FollowsInBlock(const VerifiedPiece& before, const VerifiedPiece& next) {
    return next.segment == before.segment && before.piece->size >= 1 && next.piece->size >= 1 &&
           static_cast<int64_t>(before.data->size()) == before.piece->size &&
           static_cast<int64_t>(next.data->size()) == next.piece->size &&
           static_cast<int64_t>(before.piece->offset) + before.piece->size == next.piece->offset;
}

bool Channel::WritePieceRun(const std::vector<VerifiedPiece>& pieces, size_t first, size_t end, int32_t& result) {
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (!bucket) return false;
    MetaSegment& segment = *pieces[first].segment;
    if (ResetIfEvicted(segment, bucket.get())) ++result;
    const std::string key = meta_.MakeSegmentKey(segment.id);
    if (segment.size > 0 && !bucket->Reserve(key, static_cast<uint64_t>(segment.size))) return false;
    std::vector<std::string_view> parts;
    parts.reserve(end - first);
    for (size_t i = first; i < end; ++i) parts.emplace_back(*pieces[i].data);
    return bucket->WriteRun(key, static_cast<uint64_t>(pieces[first].piece->offset), parts);
}

// Writes the piece into its segment's block; a failed write drops the block
// so the segment is fetched again.
bool Channel::StorePiece(int64_t now, Peer& peer, MetaSegment& segment, MetaPiece& piece, const std::string& data,
                         int32_t& result) {
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (ResetIfEvicted(segment, bucket.get())) ++result;
    const std::string key = meta_.MakeSegmentKey(segment.id);
    bool written = bucket != nullptr;
    if (written && segment.size > 0) written = bucket->Reserve(key, static_cast<uint64_t>(segment.size));
    if (written) written = bucket->Write(key, static_cast<uint64_t>(piece.offset), data.data(), data.size());
    if (!written) {
        kChannelPieceFlowLog(kLogError,
                             "[%s]Write piece to storage(%s) failed from session(%s://%s), peer id(%s), "
                             "segment(%ld), piece type(%s), id(%ld), size(%d/%d) for channel(%s)",
                             GetKindName(), bucket ? bucket->GetName().c_str() : "", ProtocolName(peer),
                             AddressOf(peer), RemoteIdOf(peer), static_cast<long>(segment.id),
                             GetPieceTypeName(piece.type), static_cast<long>(piece.id), static_cast<int>(data.size()),
                             piece.size, id.c_str());
        if (bucket) bucket->Remove(key);
        segment.ResetReceiveState();
        peers_.stableCheckTime = 0;
        std::shared_ptr<Channel> self = shared_from_this();
        foundation::post(ioService_, [self] { self->OnChannelError(3, "Write data to storage failed"); });
        return false;
    }
    NotePieceWritten(now, peer, segment, piece, data.size(), result);
    return true;
}

void Channel::NotePieceWritten(int64_t now, Peer& peer, MetaSegment& segment, MetaPiece& piece, size_t length,
                               int32_t& result) {
    peer.setHighestReceivedSegmentId(std::max(peer.highestReceivedSegmentId(), segment.id));
    if (open_.mediaStartTime == 0) open_.mediaStartTime = now;
    piece.receivePeer = 0;
    const bool newPiece = piece.completedTime <= 0;
    if (newPiece) {
        OnPieceStored(now, peer, segment, piece, length);
        ++result;
    } else {
        traffic_.addDiscardedBytes(*reportClient_, ProtocolOf(peer), static_cast<int64_t>(length));
    }
    segment.lastActiveTime = now;
    if (segment.size <= 0) segment.size = static_cast<int32_t>(length);
    const bool wasComplete = segment.completedTime > 0;
    // Recounting every piece for each arrival made a large segment cost
    // the square of its piece count.
    if (newPiece) {
        segment.AddCompletedPiece(piece);
    } else {
        segment.UpdateCompletion();
    }
    if (!wasComplete && segment.completedTime > 0) OnSegmentCompleted(now, segment);
}

// Bytes of a piece of unknown size still arriving go into its block, in
// order from its start, for the local server to send on at once; the piece
// completes (and is verified) with its whole bytes later.
void Channel::StoreArrivingBytes(const Message& message) {
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (!bucket) return;
    for (const Message::Response& response : message.responses) {
        MetaSegment* segment = FindResponseSegment(response.segmentId, response.pieceType, response.pieceId);
        if (segment == nullptr || segment->pieces.size() != 1 || response.partialTotal <= 0 ||
            response.partialTotal > INT32_MAX) {
            continue;
        }
        const MetaPiece& piece = segment->pieces.front();
        // A download started again repeats what an earlier one brought.
        const int64_t start = segment->arrivedSize;
        const int64_t end = response.partialOffset + static_cast<int64_t>(response.data.size());
        if (piece.size > 0 || piece.completedTime > 0 || response.partialOffset > start || end <= start ||
            end > response.partialTotal || (segment->size > 0 && segment->size != response.partialTotal)) {
            continue;
        }
        const std::string key = meta_.MakeSegmentKey(segment->id);
        if (segment->arrivedSize > 0 && !bucket->Exists(key)) {
            segment->arrivedSize = 0;  // evicted: the rest waits for the whole piece
            continue;
        }
        segment->size = static_cast<int32_t>(response.partialTotal);
        const size_t skipped = static_cast<size_t>(start - response.partialOffset);
        if (!bucket->Reserve(key, static_cast<uint64_t>(segment->size)) ||
            !bucket->Write(key, static_cast<uint64_t>(start), response.data.data() + skipped,
                           response.data.size() - skipped)) {
            continue;
        }
        segment->arrivedSize = end;
        if (listener_ != nullptr) listener_->OnSegmentBytesArrived(this, segment->id, end);
    }
}

int Channel::OpenArrivingSegment(int64_t segmentId) {
    Activate(false);
    player_.lastPlayerRequestTime = GetTickMicroseconds();
    const MetaSegment* segment = meta_.GetSegment(segmentId);
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (segment == nullptr || !bucket || segment->arrivedSize <= 0) return -1;
    return bucket->OpenBlockFile(meta_.MakeSegmentKey(segment->id));
}

void Channel::OnPieceStored(int64_t now, Peer& peer, MetaSegment& segment, MetaPiece& piece, size_t length) {
    const bool urgent = player_.urgentSegmentId < 0 || player_.urgentSegmentEndId < 0 ||
                        (segment.id >= player_.urgentSegmentId && segment.id <= player_.urgentSegmentEndId);
    const int32_t protocol = ProtocolOf(peer);
    const int64_t bytes = static_cast<int64_t>(length);
    piece.completedTime = now;
    piece.receiveProtocol = protocol;
    peer.AddReceived(1, bytes);
    stats_.AddReceived(urgent, protocol, 1, bytes);
    traffic_.addReceivedBytes(*reportClient_, protocol, TerminalOf(peer), bytes, 1);
    stats_.NoteFirstPieceDelay(now - (open_.metaLoadTime > 0 ? open_.metaLoadTime : open_.openTime));
    UpdateStateRates();
    const std::string address = AddressOf(peer);
    SendStageOnce(kStageFirstPiece, address, stats_.GetFigures().firstPieceDelay);
    if (!IsCdnPeer(peer)) SendStageOnce(kStageFirstP2pPiece, address, stats_.GetFigures().firstPieceDelay);
    if (listener_ != nullptr) listener_->OnPieceDataComplete(this, segment.id, piece.index);
}

void Channel::OnSegmentCompleted(int64_t now, MetaSegment& segment) {
    if (open_.firstSegmentLoadTime == 0) open_.firstSegmentLoadTime = now;
    player_.completedSegmentId = std::max(player_.completedSegmentId, segment.id);
    stats_.AddReceivedDuration(segment.duration);
    core::storage::Pool* storage = core::storage::Pool::Instance();
    const std::shared_ptr<core::storage::CacheBucket> cache = storage ? storage->GetCacheBucket() : nullptr;
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (cache && bucket && segment.cacheable && !segment.cacheKey.empty()) {
        std::string data;
        if (bucket->ReadString(meta_.MakeSegmentKey(segment.id), 0, data) > 0) {
            cache->Write(segment.cacheKey, data.data(), static_cast<int64_t>(data.size()));
        }
    }
    kChannelPieceFlowLog(kLogInfo, "[%s]segment(%ld/%d) download finish for channel(%s)", GetKindName(),
                         static_cast<long>(segment.id), static_cast<int>(segment.pieces.size()), id.c_str());
}

int64_t Channel::FrontSegmentId(int64_t now) {
    int64_t front = player_.urgentSegmentId;
    for (auto it = player_.awaitedSegments.begin(); it != player_.awaitedSegments.end();) {
        const MetaSegment* segment = meta_.GetSegment(it->first);
        if (segment == nullptr || segment->completedTime > 0 || now - it->second > kAwaitedSegmentHold) {
            it = player_.awaitedSegments.erase(it);
            continue;
        }
        if (front >= 0 && it->first < front) front = it->first;
        ++it;
    }
    return front;
}

void Channel::CheckPeerTimeouts(int64_t now) {
    const int64_t stableLimit =
        meta_.GetOrigin().p2pGroupId.empty() ? peers_.peerReceiveTimeout / 2 : peers_.peerReceiveTimeout;
    // A peer still delivering a segment the player waits for is not behind.
    const int64_t front = FrontSegmentId(now);
    for (const std::shared_ptr<Peer>& peer : PeerList(peers_.stablePeers)) {
        if (peer->pendingRequestCount() <= 0) continue;
        const bool silent = peer->lastActiveTime() < now - stableLimit;
        const bool behind = peer->highestReceivedSegmentId() >= 0 && peer->highestReceivedSegmentId() < front;
        if (!silent && !behind) continue;
        peer->setFailureCount(peer->failureCount() + 1);
        kChannelPieceFlowLog(kLogInfo, "[%s]Peer stable blocked %d times, peer id(%s), address(%s) for channel(%s)",
                             GetKindName(), peer->failureCount(), RemoteIdOf(*peer), AddressOf(*peer), id.c_str());
        ReleasePeerPieces(peer);
        ResetPeer(now, false, peer);
    }
    for (const std::shared_ptr<Peer>& peer : peers_.otherPeers) {
        if (!peer->HasRequestInFlight() || now - peer->inFlightPiece().receiveStartTime <= peers_.peerReceiveTimeout)
            continue;
        peer->setLastReceiveSpeed(0);
        peer->setFailureCount(peer->failureCount() + 1);
        peer->setLastTimeoutTime(now);
        const MetaPiece asked = peer->inFlightPiece();
        peer->mutableInFlightPiece().receiveStartTime = 0;
        peer->mutableInFlightPiece().receiveByOther = false;
        int64_t segmentId = -1;
        int64_t pieceNumber = 0;
        int64_t pieceCount = 0;
        if (MetaSegment* segment = FindResponseSegment(-1, asked.type, asked.id)) {
            segmentId = segment->id;
            pieceCount = static_cast<int64_t>(segment->pieces.size());
            const int64_t index = segment->FindPieceIndex(asked.type, asked.id);
            if (index >= 0) {
                ReleasePiece(segment->pieces[static_cast<size_t>(index)]);
                pieceNumber = index + 1;
            }
        }
        kChannelPieceFlowLog(kLogInfo,
                             "[%s]Peer timeout %d times, peer(%s://%s), address(%s), segment id(%ld), piece "
                             "type(%s), id(%ld), %d/%d for channel(%s)",
                             GetKindName(), peer->failureCount(), ProtocolName(*peer), RemoteIdOf(*peer),
                             AddressOf(*peer), static_cast<long>(segmentId), GetPieceTypeName(asked.type),
                             static_cast<long>(asked.id), static_cast<int>(pieceNumber), static_cast<int>(pieceCount),
                             id.c_str());
    }
}

// Requests made after a walk start no earlier than the walk, so the walk
// knows the earliest time any pending piece can time out; until then the
// pass (run for every burst of arrivals) need not look at every piece.
void Channel::ReleaseTimedOutPieces(int64_t now) {
    const int64_t timeout = peers_.peerReceiveTimeout;
    if (now < peers_.stableCheckTime && now >= peers_.stableCheckWalkTime && timeout == peers_.stableCheckTimeout) {
        return;
    }
    const int64_t front = FrontSegmentId(now);
    int64_t nextCheck = now + timeout;
    for (MetaSegment& segment : meta_.segments) {
        if (segment.direct || segment.completedTime > 0) continue;
        for (MetaPiece& piece : segment.pieces) {
            if (piece.completedTime > 0 || !piece.receiveByStable || piece.receiveStartTime <= 0) continue;
            // Segments behind the front wait; the front may move back to them.
            if (segment.id < front || now - piece.receiveStartTime < timeout) {
                nextCheck = std::min(nextCheck, piece.receiveStartTime + timeout);
                continue;
            }
            ReleasePiece(piece);
            kChannelPieceFlowLog(kLogInfo,
                                 "[%s]Piece stable timeout, channel://%s/%ld/%s/%ld, %d/%d, release for "
                                 "channel(%s)",
                                 GetKindName(), id.c_str(), static_cast<long>(segment.id), GetPieceTypeName(piece.type),
                                 static_cast<long>(piece.id), static_cast<int>(piece.index + 1),
                                 static_cast<int>(segment.pieces.size()), id.c_str());
        }
    }
    peers_.stableCheckTime = nextCheck;
    peers_.stableCheckWalkTime = now;
    peers_.stableCheckTimeout = timeout;
}

void Channel::ReleasePeerPieces(const std::shared_ptr<Peer>& peer) {
    for (MetaSegment& segment : meta_.segments) {
        if (segment.completedTime > 0) continue;
        for (MetaPiece& piece : segment.pieces) {
            if (piece.receivePeer != peer->serialNumber()) continue;
            piece.receiveByStable = false;
            piece.receivePeer = 0;
            piece.receiveStartTime = 0;
        }
    }
}

void Channel::ResetPeer(int64_t now, bool clearSpeed, const std::shared_ptr<Peer>& peer) {
    if (peer->session()) {
        // The clean request: the session drops everything pending.
        Message clean;
        clean.requests.emplace_back().pieceId = -1;
        peer->session()->SendMessage(clean);
    }
    peer->setHighestReceivedSegmentId(-1);
    peer->setPendingRequestCount(0);
    if (clearSpeed) peer->setLastReceiveSpeed(0);
    peer->setTotalSendRequests(peer->totalReceiveResponses());
    peer->setLastActiveTime(now);
    peer->setLastTimeoutTime(now);
}

void Channel::CancelPeerRequests(int64_t now, bool flag, const std::shared_ptr<Peer>& peer) {
    ResetPeer(now, flag, peer);
    peer->setFirstPendingSegmentId(-1);
}

void Channel::SetPlayerSegment(bool flag, int64_t segmentId) {
    if (!flag) return;
    player_.playerSegmentId = player_.urgentSegmentId = segmentId;
    player_.playerSegmentIndex = meta_.FindSegmentIndex(segmentId);
}

std::shared_ptr<Peer> Channel::FindOtherPeerForPiece(int32_t pieceType, int64_t pieceId) {
    for (const std::shared_ptr<Peer>& peer : peers_.otherPeers) {
        if (peer->failureCount() <= kMaxPeerFailures && !peer->HasRequestInFlight() &&
            peer->HasPiece(pieceType, pieceId)) {
            return peer;
        }
    }
    return nullptr;
}

int32_t Channel::CountUrgentIncomplete() {
    const int64_t window = static_cast<int64_t>(context_.GetTuning().p2pUrgentSize) * 1000;
    int32_t counted = 0;
    int32_t incomplete = 0;
    int64_t summed = 0;
    for (size_t i = PlayerIndex(); i < meta_.segments.size(); ++i) {
        const MetaSegment& segment = meta_.segments[i];
        ++counted;
        summed += segment.duration;
        if (segment.completedTime <= 0) ++incomplete;
        if (counted >= 2 && summed >= window) break;
    }
    player_.urgentIncompleteCount = incomplete;
    return player_.urgentIncompleteCount;
}

bool Channel::IsStableSlow() {
    if (meta_.segments.empty()) return false;
    const MetaSegment& player = meta_.segments[PlayerIndex()];
    if (player.size <= 0 || player.duration <= 0) return false;
    const double mediaRate = static_cast<double>(player.size) * 1000 / static_cast<double>(player.duration);
    int64_t speed = 0;
    for (const std::shared_ptr<Peer>& peer : peers_.stablePeers) {
        if (peer->pendingRequestCount() > 0) {
            speed = peer->lastReceiveSpeed();
            break;
        }
    }
    return speed >= 0 && static_cast<double>(speed) < context_.GetTuning().cdnSlowThresholdRate * mediaRate;
}

void Channel::SendMonitorReports(MetaSegment& segment) {
    if (segment.adMonitorUrls.empty() || segment.adMonitorReported) return;
    for (std::string url : segment.adMonitorUrls) {
        core::common::Trim(url);
        if (url.empty()) continue;
        tools::collector::AdMonitorReport report;
        report.url = url;
        report.cuid = params_.playParams.find("cuid").asString();
        report.uuid = params_.playParams.find("uuid").asString();
        report.segmentId = std::to_string(segment.id);
        reportClient_->sendAdMonitorReport(report);
    }
    segment.adMonitorReported = true;
}

bool Channel::ReadWholeSegment(MetaSegment& segment, core::storage::Bucket& bucket, std::string& data) {
    const std::string key = meta_.MakeSegmentKey(segment.id);
    if (wholeSegmentFd_ != nullptr) *wholeSegmentFd_ = bucket.OpenBlockFile(key);
    if (wholeSegmentFd_ == nullptr || *wholeSegmentFd_ < 0) bucket.ReadString(key, 0, data);
    segment.playedTime = open_.activeTime;
    int64_t bytes = 0;
    for (MetaPiece& piece : segment.pieces) {
        piece.playedTime = open_.activeTime;
        bytes += std::max<int32_t>(piece.size, 0);
    }
    stats_.AddPlayed(std::max<int64_t>(static_cast<int64_t>(segment.pieces.size()), 1), bytes, segment.duration);
    PostSchedule(false);
    return true;
}

void Channel::MarkPiecePlayed(MetaSegment& segment, size_t pieceIndex) {
    MetaPiece& piece = segment.pieces[pieceIndex];
    piece.playedTime = open_.activeTime;
    const bool lastPiece = pieceIndex + 1 == segment.pieces.size();
    stats_.AddPlayed(1, std::max<int32_t>(piece.size, 0), lastPiece ? segment.duration : 0);
    if (lastPiece) {
        segment.playedTime = open_.activeTime;
        PostSchedule(false);
    }
}

bool Channel::ReadOnePiece(MetaSegment& segment, size_t pieceIndex, core::storage::Bucket& bucket, std::string& data) {
    MetaPiece& piece = segment.pieces[pieceIndex];
    data.clear();
    if (piece.completedTime <= 0) return true;
    AppendPieceData(bucket, meta_.MakeSegmentKey(segment.id), piece, data);
    MarkPiecePlayed(segment, pieceIndex);
    return true;
}

int Channel::OpenPieceRun(int64_t segmentId, int32_t first, int32_t& count) {
    count = 0;
    Activate(false);
    player_.lastPlayerRequestTime = GetTickMicroseconds();
    MetaSegment* segment = meta_.GetSegment(segmentId);
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    if (segment == nullptr || !bucket || first < 0) return -1;
    size_t end = static_cast<size_t>(first);
    while (end < segment->pieces.size() && segment->pieces[end].completedTime > 0 && segment->pieces[end].size > 0) {
        ++end;
    }
    if (end == static_cast<size_t>(first)) return -1;
    const int fd = bucket->OpenBlockFile(meta_.MakeSegmentKey(segment->id));
    if (fd < 0) return -1;
    for (size_t k = static_cast<size_t>(first); k < end; ++k) MarkPiecePlayed(*segment, k);
    count = static_cast<int32_t>(end - static_cast<size_t>(first));
    return fd;
}

// The completed pieces at the head of a segment that is still arriving; a
// reader that sends from a file gets the block's file instead of the bytes.
void Channel::ReadCompletedPrefix(MetaSegment& segment, core::storage::Bucket& bucket, int64_t& pieceIndex,
                                  std::string& data) {
    const std::string key = meta_.MakeSegmentKey(segment.id);
    size_t end = 0;
    while (end < segment.pieces.size() && segment.pieces[end].completedTime > 0 && segment.pieces[end].size > 0) {
        ++end;
    }
    if (end == 0) return;
    const bool fromFile = wholeSegmentFd_ != nullptr && (*wholeSegmentFd_ = bucket.OpenBlockFile(key)) >= 0;
    for (size_t k = 0; k < end; ++k) {
        MetaPiece& piece = segment.pieces[k];
        if (!fromFile) AppendPieceData(bucket, key, piece, data);
        piece.playedTime = open_.activeTime;
    }
    pieceIndex = static_cast<int64_t>(end) - 1;
}

bool Channel::ReadSegmentOrFile(int64_t segmentId, int64_t playerSegment, bool& discontinuity, int64_t& pieceIndex,
                                int64_t& segmentSize, std::string& data, int& fd) {
    fd = -1;
    wholeSegmentFd_ = &fd;
    const bool found = ReadSegmentData(segmentId, playerSegment, discontinuity, pieceIndex, segmentSize, data);
    wholeSegmentFd_ = nullptr;
    return found;
}

bool Channel::ReadSegmentData(int64_t segmentId, int64_t playerSegment, bool& discontinuity, int64_t& pieceIndex,
                              int64_t& segmentSize, std::string& data) {
    const bool player = playerSegment >= 0;
    Activate(player);
    const int64_t now = GetTickMicroseconds();
    player_.lastPlayerRequestTime = now;
    if (player_.firstPlayerRequestTime == 0) player_.firstPlayerRequestTime = now;
    if (player) {
        if (player_.playerSkipInitSegmentId < 0) player_.playerSkipInitSegmentId = segmentId;
        if (kind == kKindVod && params_.playerSkipPosition > 0 && !player_.skipNoticed) {
            if (const MetaSegment* skipped = meta_.GetSegment(segmentId)) {
                discontinuity = skipped->discontinuity;
                segmentSize = skipped->size;
                if (segmentId > player_.playerSkipBeginSegmentId && segmentId < player_.playerSkipEndSegmentId) {
                    kChannelPieceFlowLog(kLogInfo, "Require segment data, but player buffer skipped for channel(%s)",
                                         id.c_str());
                    player_.skipNoticed = true;
                    data.clear();
                    return true;
                }
            }
        }
        SetPlayerSegment(true, playerSegment);
    }
    if (meta_.segments.empty()) return true;
    MetaSegment* segment = meta_.GetSegment(segmentId);
    if (segment == nullptr) {
        ++open_.attempts.segmentNotFoundCount;
        return false;
    }
    discontinuity = segment->discontinuity;
    if (player) SendMonitorReports(*segment);
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    const bool held = bucket && bucket->Exists(meta_.MakeSegmentKey(segment->id));
    segmentSize = segment->size;
    const int64_t pieceCount = static_cast<int64_t>(segment->pieces.size());
    if (held && ((pieceIndex < 0 && segment->completedTime > 0) || pieceIndex >= pieceCount)) {
        return ReadWholeSegment(*segment, *bucket, data);
    }
    if (held && pieceIndex >= 0) return ReadOnePiece(*segment, static_cast<size_t>(pieceIndex), *bucket, data);
    data.clear();
    // The local server keeps this request waiting for the rest.
    if (player) player_.awaitedSegments[segment->id] = now;
    if (ResetIfEvicted(*segment, bucket.get())) {
        BuildRangesMessage(peers_.rangesMessage);
    } else if (pieceIndex < 0 && held) {
        ReadCompletedPrefix(*segment, *bucket, pieceIndex, data);
    }
    PostSchedule(false);
    return true;
}

}  // namespace logic::base
