#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "engine/core/common/StringFormat.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/WebSocketServer.h"
#include "engine/protocol/websocket/Manager.h"
#include "engine/protocol/websocket/Packet.h"
#include "engine/protocol/websocket/Peer.h"
#include "engine/protocol/websocket/Session.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/protocol/websocket/WebsocketFixture.h"

namespace protocoltest {
namespace {

using core::supernode::WebSocketClient;
using protocol::base::Message;
using protocol::websocket::Packet;

bool DecodesInFull(const std::string& bytes, Packet& packet) {
    return packet.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) == bytes.size();
}

std::string Encode(const Message& message, const std::vector<std::string>& texts = {}) {
    std::string bytes;
    Packet::Encode(0, message, texts, bytes);
    return bytes;
}

Message Ranges(int64_t start) {
    Message message;
    message.ranges = {{0, 4, start}};
    return message;
}

class WebsocketExchangeTest : public WebsocketManagerFixture {
protected:
    void SetUp() override {
        WebsocketManagerFixture::SetUp();
        OpenManager();
    }

    // Dials the share server as a well-formed peer and waits until the
    // channel has the session and the peer has its peer list.
    std::shared_ptr<WebSocketClient> Announce(RemotePeer& remote, const std::string& id) {
        const size_t opened = events.openedSessions.size();
        auto client = Dial(remote, MtepHeaders(id));
        EXPECT_TRUE(RunUntil([&] { return events.openedSessions.size() > opened && !remote.received.empty(); }));
        return client;
    }

    // Waits until a refused or closed dial has ended.
    bool WaitClosed(RemotePeer& remote) {
        return RunUntil([&] { return remote.closes > 0; });
    }
};

TEST_F(WebsocketExchangeTest, ShareServerAcceptsOnlyIdentifiedClientsOfTheSameGroup) {
    auto without = [](std::map<std::string, std::string> headers, const char* name) {
        headers.erase(name);
        return headers;
    };
    auto withBusiness = [](std::map<std::string, std::string> headers, const std::string& value) {
        headers["X-MTEP-Business-Params"] = value;
        return headers;
    };
    enum Outcome { kAnnounced, kClosedAfterHandshake, kRefused };
    struct Case {
        const char* name;
        std::map<std::string, std::string> headers;
        std::string query;
        Outcome outcome;
        bool json;  // announced with the X-MTEP data as a JSON text first
    };
    const Case cases[] = {
        {"well-formed headers", MtepHeaders("peer-1"), "", kAnnounced, false},
        {"id and data in the query only",
         {},
         "?xMtepClientId=peer-2&xMtepBusinessParams=playType%3Dvod%26p2pGroupId%3Dgroup-1",
         kAnnounced,
         true},
        {"upper-case id", MtepHeaders("PEER-3"), "", kClosedAfterHandshake, false},
        {"no group id", withBusiness(MtepHeaders("peer-4"), "playType=vod"), "", kClosedAfterHandshake, false},
        {"another group", MtepHeaders("peer-5", "group-2"), "", kClosedAfterHandshake, false},
        {"no client id", without(MtepHeaders("peer-6"), "X-MTEP-Client-Id"), "", kRefused, false},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        events.openedSessions.clear();
        events.closedSessions.clear();
        RemotePeer remote;
        auto client = Dial(remote, entry.headers, entry.query);
        if (entry.outcome == kAnnounced) {
            const size_t expected = entry.json ? 2 : 1;
            ASSERT_TRUE(RunUntil([&] { return !events.openedSessions.empty() && remote.received.size() >= expected; }));
            EXPECT_EQ(remote.openErrors, std::vector<int>{0});
            if (entry.json) {
                json::Value data;
                ASSERT_TRUE(json::Reader().parse(remote.received[0], data)) << remote.received[0];
                EXPECT_EQ(data.find("xMtepClientId").asString(), manager->peerId());
                EXPECT_EQ(data.find("xMtepBusinessParams").asString(), "playType=vod&p2pGroupId=group-1");
                EXPECT_EQ(data.find("xMtepClientVersion").asString(), "0.9.86");
                EXPECT_EQ(data.getMemberNames().size(), 7u);
            }
            Packet peerList;
            EXPECT_TRUE(DecodesInFull(remote.received.back(), peerList));
            EXPECT_EQ(client->GetReply().responseHeaders.at("x-mtep-client-id"), manager->peerId());
            EXPECT_TRUE(events.closedSessions.empty());
            // The peer hanging up closes its passive session.
            client->Close();
            ASSERT_TRUE(RunUntil([&] { return !events.closedSessions.empty(); }));
            EXPECT_EQ(events.closedSessions[0], events.openedSessions[0]);
        } else {
            ASSERT_TRUE(WaitClosed(remote));
            EXPECT_TRUE(events.openedSessions.empty());
            const bool handshake = entry.outcome == kClosedAfterHandshake;
            EXPECT_EQ(remote.openErrors == std::vector<int>{0}, handshake);
            EXPECT_EQ(events.closedSessions.size(), handshake ? 1u : 0u);
        }
    }
}

TEST_F(WebsocketExchangeTest, ShareServerRefusesKnownLiveIdsAndClientsBeyondTheLimit) {
    manager->SetMaxPeers(2);
    RemotePeer first, again, second, third;
    auto firstClient = Announce(first, "peer-1");
    auto againClient = Dial(again, MtepHeaders("peer-1"));
    ASSERT_TRUE(WaitClosed(again));
    EXPECT_TRUE(again.openErrors.empty() || again.openErrors[0] != 0) << "already connected";
    auto secondClient = Announce(second, "peer-2");
    auto thirdClient = Dial(third, MtepHeaders("peer-3"));
    ASSERT_TRUE(WaitClosed(third));
    EXPECT_TRUE(third.openErrors.empty() || third.openErrors[0] != 0) << "too many sessions";
    EXPECT_EQ(events.openedSessions.size(), 2u);
    EXPECT_EQ(first.closes + second.closes, 0);
}

TEST_F(WebsocketExchangeTest, OnlyCompletePacketsWithPiecesReachTheChannel) {
    supernodetest::EngineLogLines log(true);
    RemotePeer remote;
    auto client = Announce(remote, "peer-1");
    ASSERT_EQ(remote.received.size(), 1u) << "the peer list on announcement";

    Message wanted;
    wanted.requests.resize(1);
    wanted.requests[0].pieceId = 77;
    // Its ranges decode, its request list is cut: nothing of it may be trusted.
    Message cut = Ranges(15);
    cut.requests = wanted.requests;
    std::string truncated = Encode(cut);
    truncated.resize(truncated.size() - 10);
    ASSERT_TRUE(client->Send(true, Encode(Ranges(10))));
    ASSERT_TRUE(client->Send(true, truncated));
    // Whole ranges, then a text count with no texts after it.
    std::string countOnly = Encode(Ranges(16));
    countOnly.back() = 1;
    ASSERT_TRUE(client->Send(true, countOnly));
    ASSERT_TRUE(client->Send(true, Encode(Message{}, {"ws://127.0.0.9:1/x"})));
    ASSERT_TRUE(client->Send(false, R"({"xMtepClientId":"peer-1"})"));
    ASSERT_TRUE(client->Send(true, Encode(Ranges(20))));
    ASSERT_TRUE(RunUntil([&] { return events.messages.size() >= 2; }));
    io.runFor(std::chrono::milliseconds(50));
    ASSERT_EQ(events.messages.size(), 2u) << "the cut, empty and text messages are dropped";
    EXPECT_EQ(events.messages[0].message.ranges.at(0).start, 10);
    EXPECT_EQ(events.messages[1].message.ranges.at(0).start, 20);
    EXPECT_EQ(remote.received.size(), 1u) << "no second peer list within 10 s";
    // A message on a session the peer dialled is logged as it arrives; one
    // cut short, with what of it decoded.
    const std::regex arrived(
        "^protocol::websocket::Manager\\(\\d+\\)::Channel\\([^)]*\\) assive session\\(peer-1, [^)]*\\) "
        "message arrive$");
    const std::regex dropped(
        "^protocol::websocket::Manager\\(\\d+\\)::Channel\\([^)]*\\) passive session\\(peer-1, [^)]*\\) "
        "message decode not completed, size \\d+/\\d+$");
    const std::string arrival = log.Find(" message arrive");
    const std::string decode = log.Find("message decode not completed");
    EXPECT_TRUE(std::regex_match(arrival, arrived)) << arrival;
    EXPECT_TRUE(std::regex_match(decode, dropped)) << decode;

    probe->Advance(10000000);
    ASSERT_TRUE(client->Send(true, Encode(Ranges(30))));
    ASSERT_TRUE(RunUntil([&] { return remote.received.size() == 2; }));
    Packet peerList;
    EXPECT_TRUE(DecodesInFull(remote.received[1], peerList));

    // The channel answers through the session it was given.
    auto* session = events.messages[0].session;
    ASSERT_TRUE(session->SendMessage(wanted));
    ASSERT_TRUE(RunUntil([&] { return remote.received.size() == 3; }));
    Packet answer;
    ASSERT_TRUE(DecodesInFull(remote.received[2], answer));
    ASSERT_EQ(answer.message.requests.size(), 1u);
    EXPECT_EQ(answer.message.requests[0].pieceId, 77);
}

TEST_F(WebsocketExchangeTest, DialledPeersMustAnswerWithTheIdTheTrackerGave) {
    struct Case {
        const char* name;
        const char* answeredId;
        bool announced;
    };
    const Case cases[] = {{"same id", "remote-1", true}, {"another id", "someone-else", false}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        events.openedSessions.clear();
        events.closedSessions.clear();
        RemotePeer remote;
        remote.replyHeaders = MtepHeaders(entry.answeredId);
        core::supernode::WebSocketServer server("remote", io, remote);
        uint32_t port = 0;
        ASSERT_TRUE(server.Start("127.0.0.2", port, false, true));
        manager->ParseTrackerResponse(Reply({Entry("remote-1", "127.0.0.2", port)}));
        ASSERT_TRUE(RunUntil([&] { return !events.openedSessions.empty() || !events.closedSessions.empty(); }));
        EXPECT_EQ(events.openedSessions.size(), entry.announced ? 1u : 0u);
        EXPECT_EQ(events.closedSessions.size(), entry.announced ? 0u : 1u);
        EXPECT_EQ(remote.requestHeaders["x-mtep-client-id"], manager->peerId());
        EXPECT_EQ(remote.requestHeaders["x-mtep-business-params"], "playType=vod&p2pGroupId=group-1");
        auto peer = manager->Peers().at("remote-1");
        EXPECT_EQ(peer->attempts(), 0) << "a completed handshake resets the attempts";
        if (entry.announced) {
            // A peer that dials in next hears of the open one by its URL.
            RemotePeer dialler;
            Announce(dialler, "peer-9");
            Packet peerList;
            ASSERT_TRUE(DecodesInFull(dialler.received.back(), peerList));
            EXPECT_EQ(peerList.texts, std::vector<std::string>{core::common::FormatString(
                                          "ws://127.0.0.2:%u/mtep-exchange-connection?inIp=127.0.0.2&inPort=%u"
                                          "&peerId=remote-1",
                                          port, port)});
            // The remote side going away closes the session; the peer stays.
            remote.accepted->Close();
            server.Stop();
            ASSERT_TRUE(RunUntil([&] { return !events.closedSessions.empty(); }));
            EXPECT_FALSE(peer->session());
            EXPECT_EQ(peer->closedSessions(), 1);
            EXPECT_EQ(manager->Peers().count("remote-1"), 1u);
        }
        server.Stop();
        manager->Close();
        manager->Open();
    }
}

TEST_F(WebsocketExchangeTest, ASilentSessionIsClosedAfterAMinute) {
    RemotePeer remote;
    auto client = Announce(remote, "peer-1");
    probe->Advance(59000000);
    manager->CheckPeers();
    EXPECT_TRUE(events.closedSessions.empty());
    ASSERT_TRUE(client->Send(true, Encode(Ranges(1))));
    ASSERT_TRUE(RunUntil([&] { return !events.messages.empty(); }));
    probe->Advance(59000000);
    manager->CheckPeers();
    EXPECT_TRUE(events.closedSessions.empty()) << "the message counted as activity";
    probe->Advance(2000000);
    manager->CheckPeers();
    EXPECT_EQ(events.closedSessions.size(), 1u);
    ASSERT_TRUE(WaitClosed(remote));
}

}  // namespace
}  // namespace protocoltest
