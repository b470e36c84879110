#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "amf_io.h"
#include "amfvalues.h"
#include "engine/core/media/Media.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/base/StreamDataBatch.h"
#include "engine/protocol/rtmfp/AmfFields.h"
#include "tests/engine/protocol/rtmfp/RtmfpEngineSide.h"

namespace {

using protocol::base::Message;
using protocol::rtmfp::Session;
using rtmfplib::amf::amf_array;
using rtmfplib::amf::amf_byte_array;
using rtmfplib::amf::amf_object;
using rtmfplib::amf::amf_value_pool;
using rtmfptest::AcceptedHello;
using rtmfptest::FakePeerStream;
using rtmfptest::PipeprocessCall;
using rtmfptest::PutHello;
using rtmfptest::RtmfpEngineSide;
using rtmfptest::TestPeerId;

// A list member of range items {start, end}.
void PutRanges(amf_object& inner, amf_value_pool& pool, const char* name,
               const std::vector<std::pair<int64_t, int64_t>>& items) {
    amf_array list(pool, true);
    for (uint32_t i = 0; i < items.size(); ++i) {
        amf_object item(pool, true);
        item.set_int64("start", items[i].first);
        item.set_int64("end", items[i].second);
        list.set_reference(i, item);
    }
    inner.set_reference(name, list);
}

// Records the frames a session delivers for a real-time stream.
class RecordingMedia : public logic::base::Media {
public:
    RecordingMedia() {
        const uint32_t ids[] = {64, 1};  // audio first, then video
        setChannels(2, ids);
    }
    void pushPayload(const logic::base::SharedPayloadBuffer& buffer, uint32_t index, uint32_t timestamp,
                     int32_t subStream) override {
        frames.push_back({std::string(buffer->begin(), buffer->end()), index, timestamp, subStream});
    }
    struct Frame {
        std::string bytes;
        uint32_t index;
        uint32_t timestamp;
        int32_t subStream;
    };
    std::vector<Frame> frames;
};

class RtmfpSessionTest : public ::testing::Test {
protected:
    void SetUp() override { near.ConnectCommonPart(); }

    // Our session for far peer 7 whose stream the test drives.
    FakePeerStream* OpenPeer() {
        stream = near.IncomingStream(7);
        session = near.SessionOf(7);
        EXPECT_TRUE(session);
        return stream;
    }
    bool Receive(const std::string& call) { return stream->Receive(Session::kPipeCall, call); }
    // The inner object of the last "pipeprocess" the session sent, decoded
    // into pool.
    amf_object LastSentInner(amf_value_pool& pool, std::string& keep) {
        amf_object outer(pool, true);
        const std::string& values = stream->sent.back().values;
        keep = values;
        rtmfplib::amf::amf_reader reader(reinterpret_cast<const uint8_t*>(keep.data()) + 1,
                                         reinterpret_cast<const uint8_t*>(keep.data()) + keep.size());
        reader.read(outer);
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        EXPECT_TRUE(protocol::rtmfp::GetAmfBytes(outer, "data", data, size));
        amf_object inner(pool, false);
        rtmfplib::amf::amf_reader innerReader(data, data + size);
        innerReader.read(inner);
        return inner;
    }

    rtmfptest::RtmfpLogLines log;
    RtmfpEngineSide near;
    FakePeerStream* stream = nullptr;
    std::shared_ptr<Session> session;
};

TEST_F(RtmfpSessionTest, TheFirstHelloDecidesWhetherThePeerIsAdmitted) {
    const struct {
        std::string clientType;
        std::string version;
        bool admitted;
        std::string typeSeen;
    } cases[] = {
        {"box", "RVN-0.9.86", true, "box/RVN-0.9.86"},
        {"PC-web", "", true, "PC-web"},
        {"tv", "1.0", false, "tv/1.0"},
        {"", "", false, "UN_DEF"},
    };
    uint8_t peer = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeSeen);
        FakePeerStream* far = near.IncomingStream(++peer);
        ASSERT_TRUE(far->Receive(Session::kPipeCall, PipeprocessCall([&c](amf_object& inner, amf_value_pool&) {
                                     PutHello(inner, c.clientType, c.version);
                                 })));
        EXPECT_EQ(near.impl().fixed_sessions.count(TestPeerId(peer)), c.admitted ? 1u : 0u);
        EXPECT_EQ(near.impl().open_sessions.count(TestPeerId(peer)), 0u);
        EXPECT_EQ(far->released, !c.admitted);
        EXPECT_EQ(log.Contains("for filtered type: " + c.typeSeen), !c.admitted);
    }
    EXPECT_EQ(near.events.openedSessions.size(), 2u);
}

TEST_F(RtmfpSessionTest, ALaterHelloChangesNothing) {
    OpenPeer();
    ASSERT_TRUE(Receive(AcceptedHello()));
    ASSERT_TRUE(Receive(PipeprocessCall([](amf_object& inner, amf_value_pool&) { PutHello(inner, "tv", "1.0"); })));
    EXPECT_EQ(session->peerClientType(), "box/RVN-0.9.86");
    EXPECT_EQ(session->name, "box/RVN-0.9.86.VOD");
    EXPECT_TRUE(session->IsConnected());
}

// Two engines' sessions joined stream to stream: what one channel sends, the
// other channel receives, through the real AMF encoding both ways.
TEST(RtmfpSessionPair, PieceListsRequestsAndDataTravelBetweenTwoEngines) {
    RtmfpEngineSide one;
    RtmfpEngineSide two;
    one.ConnectCommonPart();
    two.ConnectCommonPart();
    FakePeerStream* toTwo = one.client.MakeStream(TestPeerId(2));
    FakePeerStream* toOne = two.client.MakeStream(TestPeerId(1));
    toTwo->joined = toOne;
    toOne->joined = toTwo;
    one.impl().on_peer_stream(toTwo, 0);
    two.impl().on_peer_stream(toOne, 0);  // its hello admits it at one
    one.SessionOf(2)->OnTimer(Session::kTickTimerId, nullptr, 0);
    one.SessionOf(2)->OnTimer(Session::kTickTimerId, nullptr, 0);  // one's hello admits it at two
    ASSERT_EQ(one.impl().fixed_sessions.count(TestPeerId(2)), 1u);
    ASSERT_EQ(two.impl().fixed_sessions.count(TestPeerId(1)), 1u);

    two.HoldPieces(0, {100, 101});
    two.HoldPieces(1, {5});
    Message message;
    message.ranges = {{0, 10, 100}, {1, 1, 5}, {2, 3, 7}};
    message.requests.resize(4);
    message.requests[0].pieceId = 100, message.requests[0].pieceType = 0, message.requests[0].checksum = 4000000000u;
    message.requests[1].pieceId = 5, message.requests[1].pieceType = 1;
    message.requests[2].pieceId = 999, message.requests[2].pieceType = 0;  // not a piece of two's channel
    message.requests[3].pieceId = 6, message.requests[3].pieceType = 2;    // no such piece type
    message.responses.resize(2);
    message.responses[0].pieceId = 101, message.responses[0].pieceType = 0, message.responses[0].data = "piece";
    message.responses[1].pieceId = 5, message.responses[1].pieceType = 1;  // a failed piece: no data
    ASSERT_TRUE(one.SessionOf(2)->SendMessage(message));

    ASSERT_EQ(two.events.messages.size(), 1u);
    const Message& got = two.events.messages[0].message;
    ASSERT_EQ(got.ranges.size(), 2u);
    EXPECT_EQ(got.ranges[0].pieceType, 0);
    EXPECT_EQ(got.ranges[0].start, 100);
    EXPECT_EQ(got.ranges[0].count, 10);
    EXPECT_EQ(got.ranges[1].pieceType, 1);
    EXPECT_EQ(got.ranges[1].start, 5);
    ASSERT_EQ(got.requests.size(), 2u);
    EXPECT_EQ(got.requests[0].pieceId, 100);
    EXPECT_EQ(got.requests[0].checksum, 4000000000u);
    EXPECT_EQ(got.requests[1].pieceType, 1);
    ASSERT_EQ(got.responses.size(), 2u);
    EXPECT_EQ(got.responses[0].data, "piece");
    EXPECT_EQ(got.responses[1].pieceId, 5);
    EXPECT_EQ(got.responses[1].data, "");
    // Requests and responses are handed over once; the ranges stay known.
    EXPECT_TRUE(two.SessionOf(1)->received().requests.empty());
    EXPECT_EQ(two.SessionOf(1)->received().ranges.size(), 2u);
}

TEST_F(RtmfpSessionTest, RangesAreReadWithinBoundsAndAListReplacesOnlyItsOwnType) {
    OpenPeer();
    ASSERT_TRUE(Receive(AcceptedHello()));
    ASSERT_TRUE(Receive(PipeprocessCall([](amf_object& inner, amf_value_pool& pool) {
        PutRanges(inner, pool, "TNList", {{10, 9}, {5, 5}, {0, int64_t{1} << 40}, {-1, 3}});
        PutRanges(inner, pool, "PNList", {{1, 2}});
    })));
    ASSERT_TRUE(Receive(PipeprocessCall([](amf_object& inner, amf_value_pool& pool) {
        PutRanges(inner, pool, "PNList", {{7, 8}});
    })));
    const auto& ranges = session->received().ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].pieceType, 0);
    EXPECT_EQ(ranges[0].start, 5);
    EXPECT_EQ(ranges[0].count, 1);
    EXPECT_EQ(ranges[1].pieceType, 1);
    EXPECT_EQ(ranges[1].start, 7);
    EXPECT_EQ(ranges[1].count, 2);
}

TEST_F(RtmfpSessionTest, SentListsHoldWhatTheirNumbersAndTypesAllow) {
    OpenPeer();
    const int64_t twoTo53 = int64_t{1} << 53;
    Message message;
    message.ranges = {{0, 1, twoTo53}, {1, 2, twoTo53}};  // PN's last key is 2^53 + 1
    message.requests.resize(1);
    message.requests[0].pieceType = 2;
    message.responses.resize(1);
    message.responses[0].pieceId = 3;  // TN, no data
    ASSERT_TRUE(session->SendMessage(message));

    amf_value_pool pool;
    std::string keep;
    const amf_object inner = LastSentInner(pool, keep);
    amf_array list(pool, false);
    ASSERT_TRUE(protocol::rtmfp::GetAmfArray(inner, "TNList", list));
    amf_object item(pool, false);
    ASSERT_TRUE(protocol::rtmfp::GetAmfObjectAt(list, 0, item));
    EXPECT_EQ(protocol::rtmfp::GetAmfNumber(item, "start"), twoTo53);
    EXPECT_FALSE(protocol::rtmfp::GetAmfArray(inner, "PNList", list));
    EXPECT_FALSE(protocol::rtmfp::GetAmfArray(inner, "requetData", list));
    EXPECT_TRUE(log.Contains("send 0 request items"));
    ASSERT_TRUE(protocol::rtmfp::GetAmfArray(inner, "sendData", list));
    ASSERT_TRUE(protocol::rtmfp::GetAmfObjectAt(list, 0, item));
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_FALSE(protocol::rtmfp::GetAmfBytes(item, "data", data, size));
    std::string clientType;
    EXPECT_TRUE(protocol::rtmfp::GetAmfString(inner, "clientType", clientType));
    EXPECT_EQ(clientType, "BOX/RVN-0.9.86");
}

TEST_F(RtmfpSessionTest, HellosKeepTheLinkAliveAndASilentPeerIsDroppedAtTheSixteenthTick) {
    OpenPeer();
    ASSERT_EQ(stream->sent.size(), 1u) << "the first hello leaves at once";
    session->OnTimer(Session::kTickTimerId, nullptr, 0);
    EXPECT_EQ(stream->sent.size(), 1u);
    session->OnTimer(Session::kTickTimerId, nullptr, 0);
    EXPECT_EQ(stream->sent.size(), 2u) << "then every second tick";
    ASSERT_TRUE(Receive(AcceptedHello()));
    for (int tick = 0; tick < 15; ++tick) session->OnTimer(Session::kTickTimerId, nullptr, 0);
    EXPECT_TRUE(session->IsConnected());
    session->OnTimer(Session::kTickTimerId, nullptr, 0);
    EXPECT_FALSE(session->IsConnected());
    EXPECT_TRUE(stream->released);
    EXPECT_TRUE(log.Contains("has been time out"));
    ASSERT_EQ(near.events.closedSessions.size(), 1u);
    EXPECT_EQ(near.events.closedSessions[0], session.get());
    EXPECT_TRUE(near.impl().fixed_sessions.empty());
}

TEST_F(RtmfpSessionTest, StreamCommandsBecomeRtlstreamCallsAndCallsBecomeStatuses) {
    OpenPeer();
    const struct {
        uint32_t kind;
        const char* method;  // null: nothing is sent
    } commands[] = {{0, "hello"}, {1, "request"}, {2, nullptr}, {3, "stop"}, {4, "stop"}, {5, "thumb"}};
    for (const auto& c : commands) {
        protocol::base::StreamCommand command;
        command.type = c.kind;
        command.substream = 3;
        command.timestamp = 9000;
        const size_t before = stream->sent.size();
        EXPECT_TRUE(session->SendStreamCommand(command));
        if (c.method == nullptr) {
            EXPECT_EQ(stream->sent.size(), before);
            continue;
        }
        ASSERT_EQ(stream->sent.size(), before + 1);
        EXPECT_EQ(stream->sent.back().name, Session::kStreamCall);
        EXPECT_NE(stream->sent.back().values.find(c.method), std::string::npos) << c.method;
    }

    const struct {
        std::function<void(amf_object&)> fill;
        uint32_t status;
        uint32_t subStream;
        uint32_t timestamp;
    } calls[] = {
        {[](amf_object& o) {
             o.set_string("method", "hello"), o.set_bool("avaiable", true), o.set_int("substream", 2);
         },
         0, 2, 0},
        {[](amf_object& o) { o.set_string("method", "hello"); }, 1, 65535, 0},
        {[](amf_object& o) { o.set_string("method", "request"), o.set_int("timestamp", 4000); }, 2, 0, 4000},
        {[](amf_object& o) { o.set_string("method", "stop"); }, 3, 0, 0},
        {[](amf_object& o) { o.set_string("method", "thumb"); }, 4, 0, 0},
    };
    for (const auto& c : calls) {
        amf_value_pool pool;
        amf_object object(pool, true);
        c.fill(object);
        const rtmfplib::amf::amf_type_base* values[] = {&object};
        ASSERT_TRUE(stream->Receive(Session::kStreamCall, rtmfptest::EncodeValues(1, values)));
        ASSERT_FALSE(near.events.statuses.empty());
        EXPECT_EQ(near.events.statuses.back().status, c.status);
        if (c.status < 2) {
            EXPECT_EQ(near.events.statuses.back().subStream, c.subStream);
        }
        if (c.status == 2) {
            EXPECT_EQ(near.events.statuses.back().timestamp, c.timestamp);
        }
    }
    amf_value_pool pool;
    amf_object unknown(pool, true);
    unknown.set_string("method", "rewind");
    const rtmfplib::amf::amf_type_base* values[] = {&unknown};
    const size_t before = near.events.statuses.size();
    stream->Receive(Session::kStreamCall, rtmfptest::EncodeValues(1, values));
    EXPECT_EQ(near.events.statuses.size(), before);
    EXPECT_TRUE(log.Contains("Invalid stream control method: rewind"));
}

TEST_F(RtmfpSessionTest, MediaFlowsOnlyWhileRequestedToTheSubStreamsOfItsKind) {
    OpenPeer();
    RecordingMedia media;
    const uint8_t frame[] = {0x17, 0x01, 0x02};
    stream->raw->on_raw_message(100, 9, sizeof(frame), frame);
    EXPECT_TRUE(media.frames.empty());
    protocol::base::StreamCommand request;
    request.type = 1;
    request.media = &media;
    ASSERT_TRUE(session->SendStreamCommand(request));
    stream->raw->on_raw_message(100, 9, sizeof(frame), frame);
    stream->raw->on_raw_message(120, 8, 1, frame);
    ASSERT_EQ(media.frames.size(), 2u);
    EXPECT_EQ(media.frames[0].bytes, std::string("\x17\x01\x02", 3));
    EXPECT_EQ(media.frames[0].index, 1u);  // the video track
    EXPECT_EQ(media.frames[0].timestamp, 100u);
    EXPECT_EQ(media.frames[1].index, 0u);  // the audio track
    protocol::base::StreamCommand stop;
    stop.type = 3;
    ASSERT_TRUE(session->SendStreamCommand(stop));
    stream->raw->on_raw_message(140, 9, sizeof(frame), frame);
    EXPECT_EQ(media.frames.size(), 2u);

    protocol::base::StreamDataBatch batch;
    batch.frames.push_back({frame, 3, 77, 9});
    ASSERT_TRUE(session->SendData(batch));
    ASSERT_EQ(stream->rawSent.size(), 1u);
    EXPECT_EQ(stream->rawSent[0].timestamp, 77u);
    EXPECT_EQ(stream->rawSent[0].type, 9);
}

TEST_F(RtmfpSessionTest, HostileCallsAreDroppedWithoutHarm) {
    OpenPeer();
    ASSERT_TRUE(Receive(AcceptedHello()));
    // "data" that is no byte array.
    amf_value_pool pool;
    amf_object outer(pool, true);
    outer.set_string("data", "not bytes");
    const rtmfplib::amf::amf_type_base* values[] = {&outer};
    EXPECT_TRUE(Receive(rtmfptest::EncodeValues(1, values)));
    EXPECT_TRUE(log.Contains("Decoding calling parameters fail: invalid param"));
    // Inner bytes cut short: the call is refused before the handler.
    const size_t messages = near.events.messages.size();
    EXPECT_FALSE(Receive(PipeprocessCall(
        [](amf_object& inner, amf_value_pool& p) {
            PutRanges(inner, p, "TNList", {{1, 2}});
            inner.set_string("peerListArr", "x");
        },
        4)));
    EXPECT_EQ(near.events.messages.size(), messages);
    // Items of every wrong kind, and a request for a piece this channel does
    // not have.
    ASSERT_TRUE(Receive(PipeprocessCall([](amf_object& inner, amf_value_pool& p) {
        amf_array list(p, true);
        amf_object item(p, true);
        item.set_string("type", "TN");
        item.set_string("key", "12");
        list.set_reference(0, item);
        inner.set_reference("requetData", list);
        amf_array ranges(p, true);
        amf_array notAnItem(p, true);
        ranges.set_reference(0, notAnItem);
        inner.set_reference("TNList", ranges);
        inner.set_int("sendData", 5);
        inner.set_int("peerListArr", 5);
    })));
    EXPECT_TRUE(session->received().requests.empty()) << "piece 12 is not a piece of this channel";
    EXPECT_TRUE(session->IsConnected());
}

TEST_F(RtmfpSessionTest, APeersListOfPeerIdsIsCutToWhatTheManagerCanUse) {
    OpenPeer();
    ASSERT_TRUE(Receive(AcceptedHello()));
    ASSERT_TRUE(Receive(PipeprocessCall([](amf_object& inner, amf_value_pool& p) {
        amf_array ids(p, true);
        for (uint32_t i = 0; i < 1000; ++i) {
            rtmfplib::amf::amf_string id(p, true);
            id.set(rtmfptest::TestPeerHex(static_cast<uint8_t>(i % 200 + 20)) + std::to_string(i));
            ids.set_reference(i, id);
        }
        inner.set_reference("peerListArr", ids);
    })));
    const auto& impl = near.impl();
    EXPECT_EQ(impl.connecting_streams.size(), protocol::rtmfp::ManagerImpl::kMaxConnectingStreams);
    EXPECT_EQ(impl.pending_ids.size() + impl.connecting_streams.size(), impl.PeerListLimit());
}

}  // namespace
