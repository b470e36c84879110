#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/storage/CacheBucket.h"
#include "engine/core/storage/DiskBucket.h"
#include "engine/core/storage/MemoryBucket.h"

#include <unistd.h>

#include "engine/core/storage/Pool.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Message.h"
#include "engine/tools/collector/ReportClient.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/logic/base/ChannelFlowSupport.h"
#include "tests/support/TestSupport.h"
#include <filesystem>

namespace logic::base::testing {
namespace {

using core::supernode::MetaPiece;
using core::supernode::MetaSegment;
using protocol::base::Message;

constexpr int32_t kPieceSize = 4;
constexpr int kPiecesPerSegment = 3;

// A bucket whose writes can be made to fail.
class FailingBucket : public core::storage::MemoryBucket {
public:
    bool Write(const std::string& key, uint64_t offset, const void* data, uint64_t length) override {
        return failWrites ? false : MemoryBucket::Write(key, offset, data, length);
    }
    bool WriteRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts) override {
        ++runs;
        return failWrites || failRuns ? false : MemoryBucket::WriteRun(key, offset, parts);
    }
    bool failWrites = false;
    bool failRuns = false;  // runs fail, single pieces go in
    int runs = 0;
};

class PieceFlowTest : public ChannelFlowTest {
protected:
    void SetUp() override {
        ChannelFlowTest::SetUp();
        channel = OpenChannel();
        channel->bucket = bucket;
        ASSERT_TRUE(bucket->Open());
        // Segments 10, 11, 12 of 10 s; tn piece ids 3 per segment from 5 on.
        for (int s = 0; s < 3; ++s) {
            MetaSegment segment;
            segment.id = 10 + s;
            segment.startTime = segment.startTimeActual = s * 10000;
            segment.duration = 10000;
            segment.size = kPieceSize * kPiecesPerSegment;
            for (int p = 0; p < kPiecesPerSegment; ++p) {
                MetaPiece piece;
                piece.id = 5 + s * kPiecesPerSegment + p;
                piece.offset = p * kPieceSize;
                piece.size = kPieceSize;
                piece.index = p;
                piece.wild = true;
                segment.pieces.push_back(piece);
            }
            Inside(channel).meta.segments.push_back(segment);
        }
        Inside(channel).meta.UpdateIndexes();
        cdn = std::make_shared<FakeTransport>(io, 1);
        p2p = std::make_shared<FakeTransport>(io, 3);
    }

    std::shared_ptr<Peer> PeerOn(const std::shared_ptr<FakeTransport>& transport) {
        auto peer = std::make_shared<Peer>();
        peer->setSession(std::make_shared<FakeSession>(transport.get()));
        return peer;
    }
    static FakeSession& SessionOf(const std::shared_ptr<Peer>& peer) {
        return static_cast<FakeSession&>(*peer->session());
    }
    static Message Responses(std::initializer_list<std::pair<int64_t, std::string>> pieces) {
        Message message;
        for (const auto& [pieceId, data] : pieces) {
            Message::Response& response = message.responses.emplace_back();
            response.pieceId = pieceId;
            response.data = data;
        }
        return message;
    }
    MetaSegment& Segment(int index) { return Inside(channel).meta.segments[static_cast<size_t>(index)]; }
    void Complete(int segment, int piece) { Segment(segment).pieces[static_cast<size_t>(piece)].completedTime = 1; }

    std::shared_ptr<FailingBucket> bucket = std::make_shared<FailingBucket>();
    std::shared_ptr<FlowChannel> channel;
    std::shared_ptr<FakeTransport> cdn;
    std::shared_ptr<FakeTransport> p2p;
};

TEST_F(PieceFlowTest, RangesDescribeRunsOfCompletedPieces) {
    // Pieces 5, 6, 7 (all of segment 10) and 9 done; 8 missing.
    Complete(0, 0);
    Complete(0, 1);
    Complete(0, 2);
    Complete(1, 1);
    channel->BuildRangesMessage(Inside(channel).peers.rangesMessage);
    ASSERT_EQ(2u, Inside(channel).peers.rangesMessage.ranges.size());
    EXPECT_EQ(5, Inside(channel).peers.rangesMessage.ranges[0].start);
    EXPECT_EQ(3, Inside(channel).peers.rangesMessage.ranges[0].count);
    EXPECT_EQ(9, Inside(channel).peers.rangesMessage.ranges[1].start);
    EXPECT_EQ(1, Inside(channel).peers.rangesMessage.ranges[1].count);

    Edit(Inside(channel).context).tuning.p2pUploadEnabled = false;
    channel->BuildRangesMessage(Inside(channel).peers.rangesMessage);
    ASSERT_EQ(1u, Inside(channel).peers.rangesMessage.ranges.size());
    EXPECT_EQ(0, Inside(channel).peers.rangesMessage.ranges[0].pieceType);
    EXPECT_EQ(0, Inside(channel).peers.rangesMessage.ranges[0].start);
    EXPECT_EQ(1, Inside(channel).peers.rangesMessage.ranges[0].count);
}

TEST_F(PieceFlowTest, StoredPiecesNotifyOnceAndCompleteTheSegment) {
    auto peer = PeerOn(cdn);
    peer->setPendingRequestCount(3);
    const int64_t now = Now();
    EXPECT_EQ(3, channel->OnPieceResponse(now, peer, Responses({{5, "aaaa"}, {6, "bbbb"}, {7, "cccc"}})));
    std::string block;
    bucket->ReadString(Inside(channel).meta.MakeSegmentKey(10), 0, block);
    EXPECT_EQ("aaaabbbbcccc", block);
    EXPECT_GT(Segment(0).completedTime, 0);
    EXPECT_EQ(10, Inside(channel).player.completedSegmentId);
    EXPECT_EQ(10000, Inside(channel).stats.totalReceiveDuration);
    EXPECT_EQ(0, peer->pendingRequestCount());
    EXPECT_EQ(10, peer->highestReceivedSegmentId());
    EXPECT_EQ(3u, listener.events.size());
    EXPECT_EQ(1, Segment(0).pieces[0].receiveProtocol);

    // A second copy is discarded and heard of by nobody.
    EXPECT_EQ(0, channel->OnPieceResponse(now, peer, Responses({{5, "aaaa"}})));
    EXPECT_EQ(3u, listener.events.size());
    EXPECT_EQ(kPieceSize, Inside(channel).traffic.figures().discardedFromCdn);
    int firstPieceStages = 0;
    for (const auto& stage : Inside(channel).reportClient->recentStages()) firstPieceStages += stage.type == 12 ? 1 : 0;
    EXPECT_EQ(1, firstPieceStages);
}

// A message's adjacent pieces of one segment go in as one run; a bad piece,
// a segment boundary or a repeat splits the runs, and a run the bucket
// refuses is stored piece by piece: the outcome is that of storing each.
TEST_F(PieceFlowTest, AdjacentPiecesAreStoredAsRunsWithEachPiecesOutcome) {
    Edit(environment).settings.verifyPiece = false;
    auto peer = PeerOn(cdn);
    const Message message = Responses(
        {{5, "aaaa"}, {6, "bbbb"}, {7, "toolong"}, {8, "dddd"}, {9, "eeee"}, {10, "ffff"}, {6, "bbbb"}, {11, "gggg"}});
    EXPECT_EQ(6, channel->OnPieceResponse(Now(), peer, message));
    EXPECT_EQ(2, bucket->runs);
    const std::string gap(kPieceSize, '\0');
    const std::vector<std::pair<int64_t, std::string>> blocks = {
        {10, "aaaabbbb" + gap}, {11, "ddddeeeeffff"}, {12, "gggg" + gap + gap}};
    for (const auto& [segmentId, expected] : blocks) {
        std::string block;
        bucket->ReadString(Inside(channel).meta.MakeSegmentKey(segmentId), 0, block);
        EXPECT_EQ(expected, block) << segmentId;
    }
    EXPECT_EQ(2, Segment(0).completedPieceCount);
    EXPECT_EQ(0, Segment(0).pieces[2].completedTime);
    EXPECT_GT(Segment(1).completedTime, 0);
    EXPECT_EQ(1, Segment(2).completedPieceCount);
    EXPECT_EQ(6u, listener.events.size());
    EXPECT_EQ(kPieceSize, Inside(channel).traffic.figures().discardedFromCdn);
    EXPECT_TRUE(peer->badTn().Test(7));

    bucket->failRuns = true;
    EXPECT_EQ(2, channel->OnPieceResponse(Now(), peer, Responses({{12, "hhhh"}, {13, "iiii"}})));
    std::string block;
    bucket->ReadString(Inside(channel).meta.MakeSegmentKey(12), 0, block);
    EXPECT_EQ("gggghhhhiiii", block);
    EXPECT_GT(Segment(2).completedTime, 0);
    EXPECT_EQ(8u, listener.events.size());
    io.poll();
    EXPECT_TRUE(channel->errors.empty());
}

TEST_F(PieceFlowTest, BadResponsesAreDroppedAndCounted) {
    Edit(environment).settings.verifyPiece = false;
    auto peer = PeerOn(p2p);
    peer->SetHas(0, 6, true);
    const int64_t now = Now();
    // Wrong size, empty data (peer lacks it), unknown piece.
    EXPECT_EQ(0, channel->OnPieceResponse(now, peer, Responses({{5, "toolong"}, {6, ""}, {999, "aaaa"}})));
    EXPECT_EQ(0, Segment(0).pieces[0].completedTime);
    EXPECT_TRUE(peer->badTn().Test(5));
    EXPECT_FALSE(peer->HasPiece(0, 6));
    EXPECT_EQ(3, peer->totalInvalidErrors());
    EXPECT_EQ(0, peer->totalChecksumErrors());  // the size did not match: not a checksum error
    EXPECT_EQ(2, peer->consecutiveBadCount());
    EXPECT_EQ(1, Inside(channel).traffic.figures().checksumErrorsByWebsocket);
    EXPECT_TRUE(listener.events.empty());
}

TEST_F(PieceFlowTest, FailedWriteDropsTheSegmentAndReportsAnError) {
    auto peer = PeerOn(cdn);
    EXPECT_EQ(1, channel->OnPieceResponse(Now(), peer, Responses({{5, "aaaa"}})));
    bucket->failWrites = true;
    EXPECT_EQ(0, channel->OnPieceResponse(Now(), peer, Responses({{6, "bbbb"}})));
    EXPECT_FALSE(bucket->Exists(Inside(channel).meta.MakeSegmentKey(10)));
    EXPECT_EQ(0, Segment(0).completedPieceCount);
    EXPECT_EQ(0, Segment(0).pieces[0].completedTime);
    io.poll();
    ASSERT_EQ(1u, channel->errors.size());
    EXPECT_EQ(3, channel->errors[0].first);
    EXPECT_EQ("Write data to storage failed", channel->errors[0].second);
}

TEST_F(PieceFlowTest, PeerRequestsAreServedFromTheBucket) {
    auto source = PeerOn(cdn);
    channel->OnPieceResponse(Now(), source, Responses({{5, "aaaa"}, {6, "bbbb"}}));
    auto asker = PeerOn(p2p);
    Message request;
    for (int64_t id : {6, 7, 42}) request.requests.emplace_back().pieceId = id;
    EXPECT_EQ(0, channel->OnPeerRequests(Now(), asker, request));
    FakeSession& session = SessionOf(asker);
    ASSERT_EQ(1u, session.sent.size());
    const auto& responses = session.sent[0].responses;
    ASSERT_EQ(3u, responses.size());
    EXPECT_EQ(10, responses[0].segmentId);
    EXPECT_EQ("bbbb", responses[0].data);
    EXPECT_EQ(-1, responses[1].segmentId);  // not held yet
    EXPECT_EQ("", responses[1].data);
    EXPECT_EQ(42, responses[2].pieceId);
    EXPECT_EQ(kPieceSize, asker->totalSendBytes());
    EXPECT_EQ(kPieceSize, Inside(channel).traffic.figures().uploadSizeByWebsocket);

    // An evicted block resets the segment instead of serving stale marks.
    bucket->Remove(Inside(channel).meta.MakeSegmentKey(10));
    channel->OnPeerRequests(Now(), asker, request);
    EXPECT_EQ(0, Segment(0).completedPieceCount);
}

TEST_F(PieceFlowTest, PeerRangesAreLearnedAndAnswered) {
    Complete(0, 0);
    channel->BuildRangesMessage(Inside(channel).peers.rangesMessage);
    auto peer = PeerOn(p2p);
    Inside(channel).peers.otherPeers.push_back(peer);
    Message ranges;
    ranges.ranges.push_back(Message::Range{0, 3, 8});
    ranges.ranges.push_back(Message::Range{1, 2, 0});
    const int64_t now = Now();
    EXPECT_EQ(5, channel->OnPeerRanges(now, peer, ranges));
    EXPECT_TRUE(peer->HasPiece(1, 1));
    EXPECT_TRUE(peer->HasPiece(0, 9));
    EXPECT_EQ(1, Segment(1).pieces[1].shareInRanges);
    ASSERT_EQ(1u, SessionOf(peer).sent.size());  // our ranges go back
    EXPECT_EQ(now, peer->lastRangeSendTime());
    // Ranges replace what was known; a second answer waits for the interval.
    EXPECT_EQ(0, channel->OnPeerRanges(now, peer, Message{}));
    EXPECT_FALSE(peer->HasPiece(0, 9));
    EXPECT_EQ(1u, SessionOf(peer).sent.size());
}

TEST_F(PieceFlowTest, StablePeersAreBlockedAfterHalfTheTimeoutWithoutAGroup) {
    for (bool grouped : {false, true}) {
        Inside(channel).meta.SetP2pGroupId(grouped ? "group" : "");
        auto peer = PeerOn(cdn);
        Inside(channel).peers.stablePeers = {peer};
        const int64_t start = Now();
        peer->setLastActiveTime(start);
        peer->setPendingRequestCount(2);
        Segment(2).pieces[0].receivePeer = peer->serialNumber();
        Segment(2).pieces[0].receiveByStable = true;
        channel->CheckPeerTimeouts(start + 16000000);
        EXPECT_EQ(grouped ? 2 : 0, peer->pendingRequestCount()) << grouped;
        channel->CheckPeerTimeouts(start + 31000000);
        EXPECT_EQ(0, peer->pendingRequestCount()) << grouped;
        EXPECT_EQ(1, peer->failureCount()) << grouped;
        EXPECT_FALSE(Segment(2).pieces[0].receiveByStable);
        ASSERT_FALSE(SessionOf(peer).sent.empty());
        EXPECT_EQ(-1, SessionOf(peer).sent.back().requests.at(0).pieceId);  // the clean request
    }
}

TEST_F(PieceFlowTest, TimedOutRequestsAreReleased) {
    auto other = PeerOn(p2p);
    Inside(channel).peers.otherPeers = {other};
    const int64_t start = Now();
    other->setInFlightPiece(Segment(1).pieces[2]);
    other->mutableInFlightPiece().receiveStartTime = start;
    Segment(1).pieces[2].receiveByOther = true;
    Segment(1).pieces[2].receiveStartTime = start;
    MetaPiece& stable = Segment(2).pieces[1];
    stable.receiveByStable = true;
    stable.receiveStartTime = start;

    channel->CheckPeerTimeouts(start + 29000000);
    channel->ReleaseTimedOutPieces(start + 29000000);
    EXPECT_TRUE(other->HasRequestInFlight());
    EXPECT_TRUE(stable.receiveByStable);
    channel->CheckPeerTimeouts(start + 31000000);
    channel->ReleaseTimedOutPieces(start + 31000000);
    EXPECT_FALSE(other->HasRequestInFlight());
    EXPECT_EQ(1, other->failureCount());
    EXPECT_EQ(0, other->lastReceiveSpeed());
    EXPECT_FALSE(Segment(1).pieces[2].receiveByOther);
    EXPECT_FALSE(stable.receiveByStable);
    EXPECT_EQ(0, stable.receiveStartTime);
}

// The pass that releases stable time-outs runs for every burst of arrivals
// and skips its walk while nothing can be due: a request made after a walk,
// a later piece of a request (which starts later), a front that moves back
// and a shorter time-out must all still be released when they are due.
TEST_F(PieceFlowTest, StableTimeOutsAreFoundWhenDueWhateverEarlierPassesSaw) {
    const int64_t start = Now();
    const int64_t second = 1000000;
    channel->ReleaseTimedOutPieces(start);  // nothing pending yet
    MetaPiece& early = Segment(2).pieces[0];
    MetaPiece& later = Segment(2).pieces[1];
    MetaPiece& behind = Segment(1).pieces[0];
    for (MetaPiece* piece : {&early, &later, &behind}) piece->receiveByStable = true;
    early.receiveStartTime = start + 10 * second;
    later.receiveStartTime = start + 12 * second;
    behind.receiveStartTime = start + 10 * second;
    Inside(channel).player.urgentSegmentId = 12;  // the player is past segment 11

    struct Step {
        int64_t at;  // s after start
        bool earlyHeld, laterHeld, behindHeld;
    };
    const Step steps[] = {{20, true, true, true},
                          {35, true, true, true},
                          {40, false, true, true},
                          {41, false, true, true},
                          {42, false, false, true}};
    for (const Step& step : steps) {
        channel->ReleaseTimedOutPieces(start + step.at * second);
        EXPECT_EQ(step.earlyHeld, early.receiveByStable) << step.at;
        EXPECT_EQ(step.laterHeld, later.receiveByStable) << step.at;
        EXPECT_EQ(step.behindHeld, behind.receiveByStable) << step.at;
    }
    Inside(channel).player.urgentSegmentId = 10;  // the player went back
    channel->ReleaseTimedOutPieces(start + 43 * second);
    EXPECT_FALSE(behind.receiveByStable);

    Inside(channel).peers.peerReceiveTimeout = 5 * second;
    MetaPiece& quick = Segment(2).pieces[2];
    quick.receiveByStable = true;
    quick.receiveStartTime = start + 44 * second;
    channel->ReleaseTimedOutPieces(start + 48 * second);
    EXPECT_TRUE(quick.receiveByStable);
    channel->ReleaseTimedOutPieces(start + 49 * second);
    EXPECT_FALSE(quick.receiveByStable);
}

TEST_F(PieceFlowTest, OtherPeerChoiceSkipsBusyAndFailingPeers) {
    auto busy = PeerOn(p2p);
    auto failing = PeerOn(p2p);
    auto good = PeerOn(p2p);
    for (const auto& peer : {busy, failing, good}) {
        peer->SetHas(0, 7, true);
        Inside(channel).peers.otherPeers.push_back(peer);
    }
    busy->mutableInFlightPiece().receiveStartTime = 1;
    failing->setFailureCount(6);
    EXPECT_EQ(good, channel->FindOtherPeerForPiece(0, 7));
    EXPECT_EQ(nullptr, channel->FindOtherPeerForPiece(0, 8));
}

TEST_F(PieceFlowTest, PlayerReadsWholeSegmentsPiecesAndCompletedPrefixes) {
    auto peer = PeerOn(cdn);
    channel->OnPieceResponse(Now(), peer, Responses({{5, "aaaa"}, {6, "bbbb"}, {7, "cccc"}, {8, "dddd"}, {9, "eeee"}}));
    bool discontinuity = true;
    int64_t pieceIndex = -1;
    int64_t size = 0;
    std::string data;
    ASSERT_TRUE(channel->ReadSegmentData(10, 10, discontinuity, pieceIndex, size, data));
    EXPECT_EQ("aaaabbbbcccc", data);
    EXPECT_FALSE(discontinuity);
    EXPECT_EQ(12, size);
    EXPECT_EQ(10, Inside(channel).player.playerSegmentId);
    EXPECT_EQ(12, Inside(channel).stats.totalPlayedBytes);

    pieceIndex = -1;
    ASSERT_TRUE(channel->ReadSegmentData(11, 11, discontinuity, pieceIndex, size, data));
    EXPECT_EQ("ddddeeee", data);
    EXPECT_EQ(1, pieceIndex);

    pieceIndex = 2;  // not arrived yet
    ASSERT_TRUE(channel->ReadSegmentData(11, -1, discontinuity, pieceIndex, size, data));
    EXPECT_EQ("", data);
    pieceIndex = 0;
    ASSERT_TRUE(channel->ReadSegmentData(11, -1, discontinuity, pieceIndex, size, data));
    EXPECT_EQ("dddd", data);
    EXPECT_EQ(11, Inside(channel).player.playerSegmentId);  // reads for others leave the player's segment alone

    EXPECT_FALSE(channel->ReadSegmentData(99, 99, discontinuity, pieceIndex, size, data));
    EXPECT_EQ(1, Inside(channel).open.attempts.segmentNotFoundCount);
}

// A player's read of a whole segment, on disk or in memory, hands over the
// block's file, with every piece just written readable through it; the read
// counts as played the same as one that copies. A segment still arriving
// comes back as bytes.
TEST_F(PieceFlowTest, WholeSegmentIsHandedOverAsItsBlockFile) {
    testsupport::TempDir dir;
    for (const bool onDisk : {true, false}) {
        SCOPED_TRACE(onDisk ? "disk" : "memory");
        std::shared_ptr<core::storage::Bucket> store;
        if (onDisk) {
            store = std::make_shared<core::storage::DiskBucket>((dir / "blocks").string());
        } else {
            store = std::make_shared<core::storage::MemoryBucket>();
        }
        ASSERT_TRUE(store->Open());
        channel->bucket = store;
        for (int s = 0; s < 2; ++s) {
            for (auto& piece : Segment(s).pieces) piece.completedTime = 0;
            Segment(s).completedTime = 0;
        }
        Inside(channel).stats.totalPlayedBytes = 0;
        channel->OnPieceResponse(Now(), PeerOn(cdn), Responses({{5, "aaaa"}, {6, "bbbb"}, {7, "cccc"}, {8, "dddd"}}));

        bool discontinuity = false;
        int64_t pieceIndex = -1;
        int64_t size = 0;
        std::string data;
        int fd = -2;
        ASSERT_TRUE(channel->ReadSegmentOrFile(10, 10, discontinuity, pieceIndex, size, data, fd));
        EXPECT_EQ(12, size);
        EXPECT_EQ(12, Inside(channel).stats.totalPlayedBytes);
        ASSERT_GE(fd, 0);
        EXPECT_EQ("", data);
        char bytes[32] = {};
        EXPECT_EQ(12, pread(fd, bytes, sizeof(bytes), 0));
        EXPECT_EQ("aaaabbbbcccc", std::string(bytes, 12));
        close(fd);

        // A segment still arriving: its completed head, then the runs that
        // complete after it.
        pieceIndex = -1;
        ASSERT_TRUE(channel->ReadSegmentOrFile(11, 11, discontinuity, pieceIndex, size, data, fd));
        ASSERT_GE(fd, 0);
        EXPECT_EQ(0, pieceIndex);
        EXPECT_EQ("", data);
        EXPECT_EQ(4, pread(fd, bytes, 4, 0));
        EXPECT_EQ("dddd", std::string(bytes, 4));
        close(fd);
        int32_t count = -1;
        EXPECT_EQ(-1, channel->OpenPieceRun(11, 1, count)) << "piece 1 has not arrived";
        EXPECT_EQ(0, count);
        channel->OnPieceResponse(Now(), PeerOn(cdn), Responses({{9, "eeee"}}));
        const int64_t playedBefore = Inside(channel).stats.totalPlayedBytes;
        fd = channel->OpenPieceRun(11, 1, count);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(1, count);
        EXPECT_EQ(8, pread(fd, bytes, 8, 0));
        EXPECT_EQ("ddddeeee", std::string(bytes, 8));
        close(fd);
        EXPECT_EQ(playedBefore + 4, Inside(channel).stats.totalPlayedBytes);
        store->Close();
    }
}

// A segment of one piece of unknown size takes its bytes as they arrive, in
// order from its start: a download started again extends what is held once
// it passes it, a gap or another announced length is not taken.
TEST_F(PieceFlowTest, ArrivingBytesOfAPieceOfUnknownSizeAreHeldInOrder) {
    channel->bucket = std::make_shared<core::storage::MemoryBucket>();
    ASSERT_TRUE(channel->bucket->Open());
    MetaSegment& direct = Segment(2);
    direct.size = 0;
    direct.pieces.resize(1);
    direct.pieces[0].size = 0;
    const auto& arrivals = listener.arrivals;
    int64_t held = 0;
    const struct {
        int64_t offset;
        const char* bytes;
        int64_t total;
        int64_t held;
    } cases[] = {
        {0, "abcd", 12, 4},  {4, "ef", 12, 6}, {0, "abcdefgh", 12, 8},  // started again
        {10, "zz", 12, 8},   {8, "ij", 20, 8}, {2, "cd", 12, 8},        // gap, length, nothing new
        {8, "ijkl", 12, 12},
    };
    for (const auto& c : cases) {
        Message message = Responses({{direct.pieces[0].id, c.bytes}});
        message.responses[0].segmentId = direct.id;
        message.responses[0].partialOffset = c.offset;
        message.responses[0].partialTotal = c.total;
        const size_t heard = arrivals.size();
        channel->StoreArrivingBytes(message);
        EXPECT_EQ(c.held, Segment(2).arrivedSize) << c.offset << " " << c.bytes;
        // The local server hears of new bytes only.
        EXPECT_EQ(heard + (c.held > held ? 1 : 0), arrivals.size()) << c.offset << " " << c.bytes;
        if (c.held > held) {
            EXPECT_EQ(std::make_pair(direct.id, c.held), arrivals.back());
        }
        held = c.held;
    }
    EXPECT_EQ(12, Segment(2).size);
    const int fd = channel->OpenArrivingSegment(direct.id);
    ASSERT_GE(fd, 0);
    char bytes[16] = {};
    EXPECT_EQ(12, pread(fd, bytes, sizeof(bytes), 0));
    close(fd);
    EXPECT_EQ("abcdefghijkl", std::string(bytes, 12));
}

TEST_F(PieceFlowTest, SkippedSegmentIsAnsweredEmptyOnce) {
    Segment(1).adMonitorUrls = {" http://127.0.0.1:9/ad ", "  "};
    Inside(channel).params.playParams["cuid"] = "u1";
    auto peer = PeerOn(cdn);
    channel->OnPieceResponse(Now(), peer, Responses({{8, "dddd"}, {9, "eeee"}, {10, "ffff"}}));
    Inside(channel).params.playerSkipPosition = 10000;
    Inside(channel).player.playerSkipBeginSegmentId = 10;
    Inside(channel).player.playerSkipEndSegmentId = 12;
    bool discontinuity = false;
    int64_t pieceIndex = -1;
    int64_t size = 0;
    std::string data = "old";
    ASSERT_TRUE(channel->ReadSegmentData(11, 11, discontinuity, pieceIndex, size, data));
    EXPECT_EQ("", data);
    EXPECT_TRUE(Inside(channel).reportClient->recentMonitorReports().empty());
    ASSERT_TRUE(channel->ReadSegmentData(11, 11, discontinuity, pieceIndex, size, data));
    EXPECT_EQ("ddddeeeeffff", data);
    ASSERT_EQ(1u, Inside(channel).reportClient->recentMonitorReports().size());
    const auto& report = Inside(channel).reportClient->recentMonitorReports().front();
    EXPECT_EQ("http://127.0.0.1:9/ad", report.url);
    EXPECT_EQ("u1", report.cuid);
    EXPECT_EQ("11", report.segmentId);
    ASSERT_TRUE(channel->ReadSegmentData(11, 11, discontinuity, pieceIndex, size, data));
    EXPECT_EQ(1u, Inside(channel).reportClient->recentMonitorReports().size());  // once per segment
}

TEST_F(PieceFlowTest, StableSlownessComparesWithTheMediaRate) {
    channel->SetPlayerSegment(true, 10);   // 12 bytes over 10 s: 1.2 bytes per second
    EXPECT_TRUE(channel->IsStableSlow());  // no busy CDN peer counts as speed 0
    auto peer = PeerOn(cdn);
    peer->setPendingRequestCount(1);
    Inside(channel).peers.stablePeers = {peer};
    peer->setLastReceiveSpeed(1);
    EXPECT_TRUE(channel->IsStableSlow());
    peer->setLastReceiveSpeed(2);
    EXPECT_FALSE(channel->IsStableSlow());
    peer->setLastReceiveSpeed(-1);  // no figure yet
    EXPECT_FALSE(channel->IsStableSlow());
}

TEST_F(PieceFlowTest, UrgentWindowCountsIncompleteSegments) {
    Edit(Inside(channel).context).tuning.p2pUrgentSize = 15;  // 15 s: two segments
    channel->SetPlayerSegment(true, 10);
    Complete(0, 0);
    Complete(0, 1);
    Complete(0, 2);
    Segment(0).UpdateCompletion();
    EXPECT_EQ(1, channel->CountUrgentIncomplete());
    Edit(Inside(channel).context).tuning.p2pUrgentSize = 25;
    EXPECT_EQ(2, channel->CountUrgentIncomplete());
}

// Finished cacheable segments go to the cache bucket; the next play of the
// same video starts with them complete.
TEST_F(PieceFlowTest, CacheableSegmentsSurviveIntoTheNextPlay) {
    testsupport::TempDir cacheDir;
    core::storage::Pool::Create();
    json::Value config(json::objectValue);
    config["core.data.cacheEnabled"] = true;
    config["core.data.cacheDirectory"] = cacheDir.path().string();
    config["core.data.cacheDataCapacity"] = 10;
    config["core.data.cacheMaxItemCount"] = 10;
    config["core.data.cacheMaxReserveTime"] = 1;
    ASSERT_TRUE(core::storage::Pool::Instance()->Initialize(config));
    ASSERT_TRUE(core::storage::Pool::Instance()->GetCacheBucket());
    Segment(0).cacheable = true;
    Segment(0).cacheKey = "video/seg10";
    channel->OnPieceResponse(Now(), PeerOn(cdn), Responses({{5, "aaaa"}, {6, "bbbb"}, {7, "cccc"}}));
    EXPECT_EQ("aaaabbbbcccc", testsupport::readFile(cacheDir / "video" / "seg10"));

    auto replay = OpenChannel(Channel::kKindVod, "http://cdn.test/replay");
    replay->bucket = NewBucket();
    Inside(replay).meta.segments = Inside(channel).meta.segments;
    Inside(replay).meta.segments[0].ResetReceiveState();
    Inside(replay).meta.segments[1].cacheable = true;
    Inside(replay).meta.segments[1].cacheKey = "video/absent";
    // A file shorter than its segment is dropped, not taken as the segment.
    Inside(replay).meta.segments[2].cacheable = true;
    Inside(replay).meta.segments[2].cacheKey = "video/short";
    testsupport::writeFile(cacheDir / "video" / "short", "aaaabbbb");
    replay->ReplyToPlayer(200, "OK", "#EXTM3U");
    EXPECT_EQ(0, Inside(replay).meta.segments[2].completedTime);
    EXPECT_EQ(0, Inside(replay).meta.segments[2].pieces[0].completedTime);
    EXPECT_FALSE(std::filesystem::exists(cacheDir / "video" / "short"));
    EXPECT_GT(Inside(replay).meta.segments[0].completedTime, 0);
    EXPECT_EQ(5, Inside(replay).meta.segments[0].pieces[0].receiveProtocol);
    EXPECT_EQ(10, Inside(replay).player.completedSegmentId);
    std::string block;
    replay->bucket->ReadString(Inside(replay).meta.MakeSegmentKey(10), 0, block);
    EXPECT_EQ("aaaabbbbcccc", block);
    const auto& stage = Inside(replay).reportClient->recentStages().back();
    EXPECT_EQ(Channel::kStageCacheLoad, stage.type);
    EXPECT_EQ(3, stage.triedCount);
    EXPECT_EQ(1, stage.loadedCount);
    core::storage::Pool::Destroy();
}

}  // namespace
}  // namespace logic::base::testing
