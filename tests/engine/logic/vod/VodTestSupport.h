#pragma once
#include <memory>
#include <string>

#include "engine/core/storage/MemoryBucket.h"
#include "engine/logic/base/Peer.h"
#include "tests/engine/core/supernode/EnviromentTestAccess.h"
#include "tests/engine/logic/base/LogicTestSupport.h"
#include "tests/engine/logic/base/PeerTestAccess.h"

namespace logic::testing {

using base::testing::FakeSession;
using base::testing::FakeTransport;

// Segments, buckets and peers for the schedule cycles of the channel kinds.
class ScheduleTest : public base::testing::LogicTest {
protected:
    void SetUp() override {
        LogicTest::SetUp();
        Edit(environment).settings.appIdNumber = 5000;  // not one of the built-in applications
        bucket->Open();
    }

    // count segments of pieces × pieceSize bytes lasting durationMs each,
    // ids from 100, pieces numbered across the meta.
    static void AddSegments(base::Channel& channel, int count, int pieces = 3, int32_t pieceSize = 1000,
                            int64_t durationMs = 10000) {
        int64_t pieceId = static_cast<int64_t>(Inside(&channel).meta.segments.size()) * pieces;
        for (int i = 0; i < count; ++i) {
            core::supernode::MetaSegment segment;
            segment.id = 100 + static_cast<int64_t>(Inside(&channel).meta.segments.size());
            segment.startTime = segment.startTimeActual = (segment.id - 100) * durationMs;
            segment.duration = durationMs;
            for (int p = 0; p < pieces; ++p) {
                core::supernode::MetaPiece piece;
                piece.id = pieceId++;
                piece.size = pieceSize;
                piece.offset = p * pieceSize;
                piece.index = p;
                piece.randomRank = 50;
                segment.pieces.push_back(piece);
                segment.size += pieceSize > 0 ? pieceSize : 0;
            }
            Inside(&channel).meta.segments.push_back(segment);
        }
        Inside(&channel).meta.UpdateIndexes();
    }

    // A stable (CDN) or other (P2P) peer whose session records what it is sent.
    std::shared_ptr<base::Peer> AddPeer(base::Channel& channel, bool stable) {
        auto peer = std::make_shared<base::Peer>();
        auto session = std::make_shared<FakeSession>(stable ? &cdn : &p2p);
        peer->setSession(session);
        base::PeerTestAccess(*peer).serialNumber = ++serial;
        peer->setLastActiveTime(core::common::GetTickMicroseconds());
        (stable ? Inside(&channel).peers.stablePeers : Inside(&channel).peers.otherPeers).push_back(peer);
        return peer;
    }
    static FakeSession& SessionOf(const std::shared_ptr<base::Peer>& peer) {
        return static_cast<FakeSession&>(*peer->session());
    }
    static size_t RequestsSent(const std::shared_ptr<base::Peer>& peer) {
        size_t total = 0;
        for (const auto& message : SessionOf(peer).sent) total += message.requests.size();
        return total;
    }

    FakeTransport cdn{io, 1};
    FakeTransport p2p{io, 3};
    base::Manager manager{io, environment};
    std::shared_ptr<core::storage::MemoryBucket> bucket = std::make_shared<core::storage::MemoryBucket>();
    int64_t serial = 0;
};

// A channel kind that keeps its blocks in the test's bucket.
template <typename Kind>
class WithBucket : public Kind {
public:
    WithBucket(const std::string& url, base::Manager* manager, boost::asio::io_context& io)
        : Kind(url, base::testing::TestChannel::Parse(url), manager, io, nullptr) {}
    std::shared_ptr<core::storage::Bucket> GetBucket() override { return bucket; }
    std::shared_ptr<core::storage::Bucket> bucket;
};

// Makes channels of one kind and closes them after the test.
template <typename Kind>
class KindTest : public ScheduleTest {
protected:
    void TearDown() override {
        for (auto& made : made_) made->Close();
        ScheduleTest::TearDown();
    }
    std::shared_ptr<WithBucket<Kind>> Make(const std::string& url) {
        auto channel = std::make_shared<WithBucket<Kind>>(url, &manager, io);
        channel->bucket = bucket;
        made_.push_back(channel);
        return channel;
    }

private:
    std::vector<std::shared_ptr<WithBucket<Kind>>> made_;
};

}  // namespace logic::testing
