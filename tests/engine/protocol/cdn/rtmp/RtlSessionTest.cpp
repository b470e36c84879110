#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/json/Json.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/cdn/RTMPSource.h"
#include "engine/protocol/cdn/RtlSession.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/engine/protocol/cdn/CdnSessionFixture.h"
#include "tests/engine/protocol/cdn/rtmp/FakeRtmpNode.h"
#include "tests/engine/protocol/cdn/rtmp/RecordingMedia.h"

namespace protocoltest {
namespace {

using protocol::base::StreamCommand;
using protocol::cdn::RtlSession;

StreamCommand Command(uint32_t type, logic::base::Media* media, uint8_t flag = 0, uint32_t substream = 0) {
    StreamCommand command;
    command.type = type;
    command.media = media;
    command.flag = flag;
    command.substream = substream;
    return command;
}

class RtlSessionTest : public CdnSessionFixture {
protected:
    void SetUp() override {
        CdnSessionFixture::SetUp();
        Edit(context).settings.playType = "stream";
    }

    std::shared_ptr<RtlSession> OpenSession(const std::string& url) {
        auto session = std::make_shared<RtlSession>(manager.get(), url);
        session->watchdogPeriod = 20;
        session->Open();
        return session;
    }

    supernodetest::QuietEngineLog log;
    RecordingMedia media;
};

TEST_F(RtlSessionTest, StreamChannelsGetAPrimaryAndGeneralRtmpSessions) {
    meta.SetMetaUrl("rtmp://127.0.0.1:9/live/own");
    Edit(context).settings.cdnMultiMaxHost = 3;
    ASSERT_TRUE(json::parse(Edit(context).geo.gslbReply,
                            R"({"nodelist":[{"name":"own","location":"rtmp://127.0.0.1:9/live/own"},)"
                            R"({"name":"a","location":"rtmp://127.0.0.2:9/live/own"},)"
                            R"({"name":"b","location":"rtmp://127.0.0.3:9/live/own"},)"
                            R"({"name":"c","location":"rtmp://127.0.0.4:9/live/own"}]})"));
    manager->Open();
    ASSERT_EQ(manager->sessions.size(), 3u);
    std::vector<std::string> urls;
    for (const auto& session : manager->sessions) {
        auto* rtl = dynamic_cast<RtlSession*>(session.get());
        ASSERT_NE(rtl, nullptr);
        urls.push_back(rtl->url());
        EXPECT_TRUE(rtl->IsCdn());
        EXPECT_FALSE(rtl->IsConnected());
    }
    EXPECT_EQ(urls, (std::vector<std::string>{meta.GetOrigin().metaUrl, "rtmp://127.0.0.2:9/live/own",
                                              "rtmp://127.0.0.3:9/live/own"}));
    EXPECT_EQ(manager->sessions[0]->name, "own");
    EXPECT_TRUE(dynamic_cast<RtlSession*>(manager->sessions[0].get())->primary());
    // The opening is told from a handler of its own, not inside Open.
    EXPECT_TRUE(listener.openedSessions.empty());
    ASSERT_TRUE(io.runUntil([&] { return listener.openedSessions.size() == 3; }));
    EXPECT_EQ(listener.openedSessions[0], manager->sessions[0].get());
}

TEST_F(RtlSessionTest, CommandsBeforeAStartAndStartsWithoutMediaAreRefused) {
    auto session = OpenSession("rtmp://127.0.0.1:9/live/x");
    for (uint32_t type : {0u, 2u, 3u, 4u, 5u}) {
        EXPECT_FALSE(session->SendStreamCommand(Command(type, &media))) << type;
    }
    EXPECT_FALSE(session->SendStreamCommand(Command(1, nullptr)));
    EXPECT_FALSE(session->source());
    EXPECT_FALSE(OpenSession("http://127.0.0.1:9/live/x")->SendStreamCommand(Command(1, &media)));
    EXPECT_FALSE(session->SendMessage(protocol::base::Message()));
}

TEST_F(RtlSessionTest, StreamsAndIsSteeredByCommands) {
    media.subStreams = true;
    FakeRtmpNode node([](FakeRtmpNode& n) { n.SendUserControl(BigEndian({{70, 2}, {4, 2}, {7, 2}})); });
    auto session = OpenSession(node.Url());
    ASSERT_TRUE(session->SendStreamCommand(Command(1, &media)));
    ASSERT_TRUE(io.runUntil([&] { return media.subStreamCounts.size() == 1; }));
    EXPECT_TRUE(session->SendStreamCommand(Command(3, &media, 1, 2)));  // sub-stream 2 off
    EXPECT_TRUE(session->SendStreamCommand(Command(1, &media, 1, 2)));  // and on again
    EXPECT_TRUE(session->SendStreamCommand(Command(3, &media)));        // pause
    EXPECT_TRUE(session->SendStreamCommand(Command(1, &media)));        // resume
    EXPECT_FALSE(session->SendStreamCommand(Command(1, nullptr)));
    auto sent = [&] {
        std::vector<std::string> kinds;
        for (const auto& message : node.Received()) {
            if (message.typeId == 4) kinds.push_back("mask " + std::to_string(message.payload.back()));
            if (message.typeId == 20 && message.payload.size() > 8 && message.payload[3] == 'p' &&
                message.payload[4] == 'a') {
                kinds.push_back(message.payload[message.payload.size() - 10] ? "pause" : "resume");
            }
        }
        return kinds;
    };
    ASSERT_TRUE(io.runUntil([&] { return sent().size() >= 5; }));
    EXPECT_EQ(sent(), (std::vector<std::string>{"mask 15", "mask 11", "mask 15", "pause", "resume"}));
    EXPECT_TRUE(listener.closedSessions.empty());
}

TEST_F(RtlSessionTest, TheWatchdogReportsADeadSourceButNotOneStillResolving) {
    auto session = OpenSession("rtmp://localhost:9/live/x");
    ASSERT_TRUE(session->SendStreamCommand(Command(1, &media)));
    ASSERT_TRUE(session->source()->IsResolving());
    // The check falls while the name is still being resolved.
    session->OnTimer(RtlSession::kWatchdogTimerId, nullptr, 0);
    EXPECT_TRUE(listener.closedSessions.empty());

    // Port 9 on loopback refuses: the source dies and the next tick says so.
    ASSERT_TRUE(io.runUntil([&] { return !listener.closedSessions.empty(); }));
    EXPECT_EQ(listener.closedSessions, (std::vector<protocol::base::Session*>{session.get()}));
    EXPECT_FALSE(session->source()->IsConnected());
}

TEST_F(RtlSessionTest, AHandshakeRefusalAndALeavingNodeAreReportedClosed) {
    for (bool badVersion : {true, false}) {
        listener.closedSessions.clear();
        FakeRtmpNode node([](FakeRtmpNode& n) { n.CloseConnection(); });
        if (badVersion) node.serverVersion = 6;
        auto session = OpenSession(node.Url());
        ASSERT_TRUE(session->SendStreamCommand(Command(1, &media)));
        EXPECT_TRUE(io.runUntil([&] { return !listener.closedSessions.empty(); })) << badVersion;
        session->Close();
    }
}

TEST_F(RtlSessionTest, CloseDetachesTheMediaAndTheSourceEndsAtItsNextRead) {
    FakeRtmpNode node([](FakeRtmpNode&) {});
    auto session = OpenSession(node.Url());
    ASSERT_TRUE(session->SendStreamCommand(Command(1, &media)));
    ASSERT_TRUE(io.runUntil([&] { return node.Playing(); }));
    session->Close();
    EXPECT_FALSE(session->opened);
    EXPECT_TRUE(session->source()->IsConnected());
    node.SendUserControl(BigEndian({{0, 2}, {1, 4}}));  // wakes the source's read
    EXPECT_TRUE(io.runUntil([&] { return !session->source()->IsConnected(); }));
    EXPECT_TRUE(listener.closedSessions.empty());
}

}  // namespace
}  // namespace protocoltest
