#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/logic/base/Channel.h"

namespace core::supernode {
class MetaPiece;
class MetaSegment;
}  // namespace core::supernode

namespace logic::vod {

// The piece-request passes the on-demand and the live schedule cycles share:
// urgent pieces for one idle stable (CDN) peer, one piece at a time for the
// other (P2P) peers, and a peer's bookkeeping after a send. Times are engine
// microseconds, durations milliseconds. Engine thread only.
class SchedulePasses {
public:
    static constexpr size_t kMaxStableRequests = 50;    // requests per message to a stable peer
    static constexpr int64_t kPeerAnswerTime = 500000;  // µs a peer is given at least to deliver a piece

    // What the two kinds do differently in their passes.
    struct Rules {
        // The stable peer gets no further segment once it was sent one.
        bool stablePeerPerSegment = false;
        // Other peers also get the window's segments when there is no urgent segment.
        bool othersWithoutUrgent = false;
        // Without a segment beyond the window, walk back from the last one.
        bool backFromLastSegment = false;
        // The backward walk passes over CDN-only segments.
        bool backSkipsCdnOnly = false;
    };

    SchedulePasses(base::Channel& channel, Rules rules);

    // The peer upkeep of a full cycle: pieces and peers that timed out are
    // released, ranges announced, both lists sorted fastest first and the
    // rates published.
    void RefreshPeers(int64_t now);
    // Finds the urgent segment's index (-1 none), sets the playing position
    // (s) and the urgent window's last segment, which always takes the
    // segment after the urgent one when there is one. actualTimes: the
    // playback timeline (on demand) rather than the media start times (live).
    int64_t UpdateUrgentWindow(bool actualTimes);
    // Urgent requests to the first idle stable peer from startIndex on, while
    // the visited segments last less than budget (ms). visit sees every
    // visited segment. Returns the number of requests.
    int32_t ScheduleStable(int64_t startIndex, int64_t budget, int64_t now,
                           const std::function<void(const core::supernode::MetaSegment&)>& visit);
    // Requests the free pieces of one segment from peer; limit 0 means no
    // limit per message. Returns the number of requests sent.
    int32_t RequestSegmentFromStable(const std::shared_ptr<base::Peer>& peer, core::supernode::MetaSegment& segment,
                                     int64_t now, size_t limit, bool& inFlight, bool& peerUsed);
    // Peers first within the stable window (startIndex on, budget ms): a free
    // piece another peer holds is asked from an idle holder and left to
    // peers until the player is about to need it; the other pieces of a
    // segment a peer holds part of are left to peers for kPeerAnswerTime;
    // the stable pass skips such pieces until then and takes at once what
    // no peer holds. Returns the engine time the next piece left to peers
    // falls due (0 none), when a cycle must run for the stable peer to take it.
    int64_t ScheduleWindowFromOthers(int64_t startIndex, int64_t budget, int64_t now);
    // The other-peer pass; returns the outstanding other-peer requests.
    int32_t ScheduleOthers(int64_t startIndex, bool hasUrgent, int64_t now);
    // One request per free piece to another peer holding it, while count < limit.
    int32_t RequestSegmentFromOtherPeers(bool slow, int32_t count, int32_t limit, core::supernode::MetaSegment& segment,
                                         int64_t now);
    // Sends the message and counts it at the peer; segmentId becomes the
    // peer's first pending segment when it had nothing pending.
    void SendToPeer(const std::shared_ptr<base::Peer>& peer, const protocol::base::Message& message, int64_t segmentId,
                    int64_t now);
    // Fills a request for piece of segment.
    static protocol::base::Message::Request MakeRequest(bool urgent, int64_t segmentId,
                                                        const core::supernode::MetaPiece& piece);
    // Stable-peer time-out of a piece (µs) as the urgent size gives it.
    int64_t StableTimeout(const core::supernode::MetaPiece& piece) const;
    // Media time (µs) the piece carries, by its share of the segment's size.
    static int64_t MediaTimeOf(const core::supernode::MetaSegment& segment, const core::supernode::MetaPiece& piece);

private:
    // Sends peer a request for the one piece and marks it in flight there.
    void RequestPieceFromOther(const std::shared_ptr<base::Peer>& peer, int64_t segmentId,
                               core::supernode::MetaPiece& piece, int64_t now);
    bool AnyOtherPeerHolds(const core::supernode::MetaPiece& piece) const;
    bool AnyOtherPeerReceives(const core::supernode::MetaSegment& segment) const;

    base::Channel& channel_;
    Rules rules_;
};

}  // namespace logic::vod
