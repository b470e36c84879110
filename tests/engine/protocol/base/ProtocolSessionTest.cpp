#include <gtest/gtest.h>

#include <string>

#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Message.h"
#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/base/Session.h"
#include "platform/foundation/Asio.h"

namespace {

using protocol::base::Manager;
using protocol::base::Session;

class PlainManager : public Manager {
public:
    PlainManager(boost::asio::io_context& io, int32_t type) : Manager(io, nullptr, nullptr, type) {}
    bool Open() override { return true; }
    bool Close() override { return true; }
};

TEST(ProtocolType, NamesEveryKnownTypeAndUnknownOthers) {
    const struct {
        int32_t type;
        const char* name;
    } cases[] = {{-1, "unknown"},  {0, "reserved"}, {1, "cdn"},        {2, "rtmfp"},
                 {3, "websocket"}, {4, "webrtc"},   {5, "localcache"}, {7, "unknown"}};
    for (const auto& c : cases) EXPECT_STREQ(protocol::base::GetProtocolName(c.type), c.name) << c.type;
}

TEST(ProtocolManager, OnlyTheCdnTypeIsCdnAndItsSessionsInheritIt) {
    boost::asio::io_context io;
    for (int32_t type = 0; type <= 5; ++type) {
        auto manager = std::make_shared<PlainManager>(io, type);
        Session session(manager.get(), "peer");
        EXPECT_EQ(manager->IsCdn(), type == 1) << type;
        EXPECT_EQ(session.IsCdn(), type == 1) << type;
        EXPECT_EQ(session.GetProtocolType(), type);
        EXPECT_EQ(manager->maxPeers, 20);
    }
}

TEST(ProtocolSession, BaseSessionTakesNothingAndMeasuresNothing) {
    boost::asio::io_context io;
    auto manager = std::make_shared<PlainManager>(io, 3);
    Session session(manager.get(), "peer-1");
    EXPECT_FALSE(session.SendMessage(protocol::base::Message()));
    EXPECT_EQ(session.GetReceiveSpeed(), -1);
    EXPECT_EQ(session.UpdateReceiveSpeed(123456789, true), -1);
    EXPECT_FALSE(session.IsConnected());
    session.ready = true;
    EXPECT_TRUE(session.IsConnected());
    EXPECT_TRUE(session.Open());
    EXPECT_TRUE(session.opened);
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(session.opened);
}

TEST(ProtocolSession, TerminalTypeFromDescriptionOrName) {
    const struct {
        const char* description;
        const char* name;
        int32_t expected;
    } cases[] = {
        {"PC/x", "", 1}, {"un/1", "", 1}, {"tv", "", 2}, {"mp/9", "", 4}, {"Box-1", "", 4},   {"box/2", "", 3},
        {"Xyz", "", 2},  {"Car", "", 3},  {"", "", 0},   {"/abc", "", 0}, {"", "TV/name", 2}, {"sam", "pc", 2},
    };
    boost::asio::io_context io;
    auto manager = std::make_shared<PlainManager>(io, 3);
    for (const auto& c : cases) {
        Session session(manager.get(), "peer");
        session.terminalDescription = c.description;
        session.name = c.name;
        EXPECT_EQ(session.GetTerminalType(), c.expected) << c.description << "|" << c.name;
    }
}

TEST(ProtocolSession, TerminalTypeIsComputedOnceAndNeverForCdn) {
    boost::asio::io_context io;
    auto p2p = std::make_shared<PlainManager>(io, 2);
    Session peer(p2p.get(), "peer");
    peer.terminalDescription = "tv/1";
    EXPECT_EQ(peer.GetTerminalType(), 2);
    peer.terminalDescription = "pc/1";
    EXPECT_EQ(peer.GetTerminalType(), 2);

    auto cdn = std::make_shared<PlainManager>(io, 1);
    Session node(cdn.get(), "http://node/");
    node.terminalDescription = "pc/1";
    EXPECT_EQ(node.GetTerminalType(), 0);
}

}  // namespace
