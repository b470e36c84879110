// The live channel's schedule cycle: urgent pieces from one idle CDN
// session, the rest of the window from P2P peers, and a random share of each
// new segment from the CDN so that the swarm gets pieces nobody holds yet.
#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Peer.h"
#include "engine/logic/live/Channel.h"

namespace logic::live {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::MetaPiece;
using core::supernode::MetaSegment;

namespace {

constexpr LogScope kChannelScheduleLog{"logic::live::Channel"};

}  // namespace

void Channel::RunSchedule(bool shareOnly) {
    const int64_t now = GetTickMicroseconds();
    if (peers_.paused) return;
    kChannelScheduleLog(kLogTrace, "Schedule %s for channel(%s) ...", shareOnly ? "share only" : "multi mode",
                        id.c_str());
    player_.scheduleTime = now;
    UpdatePeerSpeeds(now, peers_.stablePeers);
    // Without a known urgent segment the passes start at the first one.
    player_.urgentIndex = passes_.UpdateUrgentWindow(false);
    if (player_.urgentIndex < 0 && !meta_.segments.empty()) player_.urgentIndex = 0;
    player_.urgentIncompleteCount = CountUrgentIncomplete();
    if (!shareOnly) passes_.RefreshPeers(now);
    // Ranges are dropped only before the earliest segment a player still awaits.
    meta_.urgentSegmentId = FrontSegmentId(now);
    if (player_.urgentIndex == -1) return;
    int32_t stableCount = 0;
    int32_t randomCount = 0;
    const int64_t peersDueAt = passes_.ScheduleWindowFromOthers(player_.urgentIndex, StableBudget(), now);
    if (!shareOnly && !peers_.stablePeers.empty()) stableCount = ScheduleStablePeers(player_.urgentIndex);
    player_.otherPeerRequestCount = ScheduleOtherPeers(player_.urgentIndex);
    if (!shareOnly && GetEnvironment().P2pEnabled() && player_.urgentIncompleteCount <= 0 &&
        !peers_.otherPeers.empty()) {
        randomCount = RandomFetch(player_.urgentIndex);
    }
    UpdateStateDurations();
    WakeUpAt(now, peersDueAt);
    WakeUpAt(now, ShareFreshRanges(now));
    kChannelScheduleLog(kLogTrace,
                        "Schedule %d/%d piece request(s) to %d stable peer(s), %d to %d other peer(s), "
                        "channel(%s), urgent(%d/%d), fetch rate(%0.2lf%%)",
                        stableCount, randomCount, static_cast<int>(peers_.stablePeers.size()),
                        player_.otherPeerRequestCount, static_cast<int>(peers_.otherPeers.size()), id.c_str(),
                        static_cast<int>(player_.urgentIndex),
                        static_cast<int>(meta_.segments[static_cast<size_t>(player_.urgentIndex)].pieces.size()),
                        context_.GetTuning().p2pFetchRate * 100);
}

int64_t Channel::StableBudget() { return GetUrgentDuration(GetEnvironment().IsMobileNetwork() ? 1000 : 1500); }

int32_t Channel::ScheduleStablePeers(int64_t startIndex) {
    if (peers_.stablePeers.empty() || meta_.segments.empty()) return 0;
    return passes_.ScheduleStable(startIndex, StableBudget(), GetTickMicroseconds(),
                                  [this](const MetaSegment& segment) {
                                      live_.randomFetchCursor = std::max(live_.randomFetchCursor, segment.id);
                                  });
}

namespace {

bool SameRanges(const std::vector<protocol::base::Message::Range>& a,
                const std::vector<protocol::base::Message::Range>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.pieceType == y.pieceType && x.start == y.start && x.count == y.count;
    });
}

}  // namespace

int64_t Channel::ShareFreshRanges(int64_t now) {
    const std::vector<protocol::base::Message::Range>& ranges = CurrentRanges().ranges;
    if (!GetEnvironment().P2pEnabled() || ranges.empty() || SameRanges(ranges, announcedRanges_)) return 0;
    if (now < rangesAnnouncedAt_ + kFreshRangesInterval) return rangesAnnouncedAt_ + kFreshRangesInterval;
    for (const std::shared_ptr<base::Peer>& peer : peers_.otherPeers) {
        if (peer->session()) SendRanges(now, *peer);
    }
    announcedRanges_ = ranges;
    rangesAnnouncedAt_ = now;
    return 0;
}

void Channel::WakeUpAt(int64_t now, int64_t due) {
    if (due <= 0 || (wakeAt_ > now && wakeAt_ <= due)) return;
    wakeAt_ = due;
    StartTimer(kWakeTimerId, wakeTimer_, (std::max<int64_t>(due - now, 0) + 999) / 1000);
}

int32_t Channel::ScheduleOtherPeers(int64_t startIndex) {
    return passes_.ScheduleOthers(startIndex, true, GetTickMicroseconds());
}

namespace {

bool IsFree(const MetaPiece& piece) {
    return piece.completedTime <= 0 && piece.receiveStartTime <= 0 && piece.shareInRanges <= 0;
}

}  // namespace

// A piece below the fetch rate by rank is fetched; so is the TN piece in
// front of one (they travel together) and a PN piece right after a fetched
// TN piece.
int32_t Channel::RandomFetchSegment(MetaSegment& segment, int32_t rate, const std::shared_ptr<base::Peer>& peer,
                                    int64_t now) {
    protocol::base::Message message;
    bool lastWasTn = false;
    for (size_t j = 0; j < segment.pieces.size(); ++j) {
        MetaPiece& piece = segment.pieces[j];
        if (!IsFree(piece) || piece.size < 1) {
            lastWasTn = false;
            continue;
        }
        const bool nextRanked =
            j + 1 < segment.pieces.size() && IsFree(segment.pieces[j + 1]) && segment.pieces[j + 1].randomRank < rate;
        const bool request = piece.randomRank < rate || (piece.type == MetaPiece::kTypeTn && nextRanked) ||
                             (piece.type == MetaPiece::kTypePn && lastWasTn);
        if (!request) continue;
        message.requests.push_back(vod::SchedulePasses::MakeRequest(false, segment.id, piece));
        piece.receiveByStable = true;
        piece.receiveStartTime = now;
        piece.receivePeer = peer->serialNumber();
        if (segment.startReceiveTime == 0) segment.startReceiveTime = now;
        lastWasTn = piece.type == MetaPiece::kTypeTn;
    }
    if (message.requests.empty()) return 0;
    passes_.SendToPeer(peer, message, segment.id, now);
    return static_cast<int32_t>(message.requests.size());
}

int32_t Channel::RandomFetch(int64_t startIndex) {
    if (peers_.stablePeers.empty() || meta_.segments.empty() || startIndex < 0) return 0;
    const int64_t now = GetTickMicroseconds();
    const int32_t rate = static_cast<int32_t>(context_.GetTuning().p2pFetchRate * 100);
    const int64_t start = live_.randomFetchCursor;
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    const uint64_t capacity = bucket ? bucket->GetCapacity() * 2 / 3 : 0;
    std::shared_ptr<base::Peer> peer = FindIdleStablePeer();
    int32_t count = 0;
    uint64_t size = 0;
    size_t k = 1;
    for (size_t i = static_cast<size_t>(startIndex); i < meta_.segments.size() && peer; ++i, ++k) {
        MetaSegment& segment = meta_.segments[i];
        if (player_.urgentIncompleteCount >= 1 && player_.urgentSegmentEndId >= 0 &&
            segment.id >= player_.urgentSegmentEndId)
            break;
        if (segment.size >= 1) {
            size += static_cast<uint64_t>(segment.size);
            if (size > capacity) break;
        } else if (k > 10) {
            break;
        }
        live_.randomFetchCursor = segment.id;
        if (segment.id <= start || segment.completedTime > 0) continue;
        const int32_t fetched = RandomFetchSegment(segment, rate, peer, now);
        if (fetched == 0) continue;
        count += fetched;
        peer = FindIdleStablePeer();
    }
    kChannelScheduleLog(kLogTrace,
                        "Channel(%s) random fetch, start index (%ld), total %d idle pieces, fetched %d fetch "
                        "rate(%0.2lf%%)",
                        id.c_str(), static_cast<long>(start), 0, count, context_.GetTuning().p2pFetchRate * 100);
    return count;
}

}  // namespace logic::live
