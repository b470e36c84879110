#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/supernode/Url.h"
#include "engine/protocol/websocket/Manager.h"
#include "engine/protocol/websocket/Peer.h"
#include "engine/protocol/websocket/Session.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/MapService.h"
#include "tests/engine/core/supernode/ContextTestAccess.h"
#include "tests/engine/protocol/websocket/ManagerTestAccess.h"
#include "tests/engine/protocol/websocket/PeerTestAccess.h"
#include "tests/engine/protocol/websocket/WebsocketFixture.h"

namespace protocoltest {
namespace {

using core::common::FormatString;
using protocol::websocket::Manager;
using protocol::websocket::Peer;

class WebsocketTrackerTest : public WebsocketManagerFixture {
protected:
    std::set<std::string> PeerKeys() const {
        std::set<std::string> keys;
        for (const auto& [key, peer] : manager->Peers()) keys.insert(key);
        return keys;
    }

    std::shared_ptr<Peer> AddPeer(const std::string& id, int attempts, int closes, bool listed = true) {
        auto peer = std::make_shared<Peer>();
        peer->setPeerId(id);
        peer->setUserIp("127.0.0.2");
        peer->setPort(9);  // nothing listens there: a dial is refused
        peer->setAttempts(attempts);
        protocol::websocket::PeerTestAccess(*peer).closedSessions = closes;
        peer->setListed(listed);
        Edit(*manager).peers[id] = peer;
        return peer;
    }

    std::map<std::string, std::string> QueryOf(const std::string& url) {
        core::supernode::Url parsed;
        EXPECT_TRUE(parsed.Parse(url)) << url;
        return parsed.query;
    }
};

TEST_F(WebsocketTrackerTest, OpenAsksTheTrackerWithItsQueryInKeyOrder) {
    Edit(context).geo.geoCountry = "CN";
    Edit(context).geo.geoProvince = 11;
    Edit(context).geo.geoCity = 1101;
    Edit(context).geo.geoIsp = 3;
    Edit(context).playingPosition = 120;
    Edit(context).tuning.p2pMaxPeers = 10;
    OpenManager();

    const std::string& id = manager->peerId();
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    EXPECT_EQ(context.GetConnections().p2pWebsocketPeerId, id);
    EXPECT_NE(manager->SharePort(), 0u);
    const auto requests = tracker->requests();
    ASSERT_EQ(requests.size(), 1u);
    const unsigned port = manager->SharePort();
    EXPECT_EQ(requests[0].target,
              FormatString("/rvn?arealevel1=CN&arealevel2=11&arealevel3=1101&ckey=group-1&expect=20&format=1"
                           "&inip=127.0.0.1&ispId=3&neighbors=0&op=3&pid=33-%s-%u-%u&pos=120&termid=2"
                           "&ver=vod.RVN-0.9.86",
                           id.c_str(), port, port));
    EXPECT_EQ(events.managerOpens, std::vector<int32_t>{0});
    EXPECT_GT(context.GetConnections().trackerServerConnectedTime, -1);
}

TEST_F(WebsocketTrackerTest, QueryFollowsTheSessionCountAndThePortMapping) {
    struct Case {
        const char* name;
        int32_t live;
        uint32_t externalPort;
        const char* externalAddress;
        const char* op;
        const char* pidEnd;
    };
    const Case cases[] = {
        {"below the limit, unmapped", 9, 0, "", "3", "-1443-1443"},
        {"at the limit", 10, 0, "", "1", "-1443-1443"},
        {"mapped", 0, 20000, "198.51.100.4", "3", "-1443-20000"},
    };
    Edit(context).tuning.p2pMaxPeers = 10;
    Edit(*manager).sharePort = 1443;
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        Edit(*manager).liveSessionCount = entry.live;
        Edit(*manager).externalPort = entry.externalPort;
        Edit(*manager).shareMapping.externalAddress = entry.externalAddress;
        auto query = QueryOf(manager->BuildTrackerUrl());
        EXPECT_EQ(query["op"], entry.op);
        EXPECT_EQ(query["expect"], "20");
        const std::string pid = query["pid"];
        EXPECT_EQ(pid.substr(pid.size() - std::string(entry.pidEnd).size()), entry.pidEnd) << pid;
        EXPECT_EQ(query.count("outip"), *entry.externalAddress ? 1u : 0u);
        if (*entry.externalAddress) {
            EXPECT_EQ(query["outip"], entry.externalAddress);
        }
    }
}

TEST_F(WebsocketTrackerTest, HeartbeatIntervalBelowOneKeepsThirtySeconds) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 30}, {-4, 30}, {1, 1}, {45, 45}};
    for (const auto& [heartbeat, interval] : cases) {
        SCOPED_TRACE(heartbeat);
        Edit(context).tuning.p2pHeartbeatInterval = heartbeat;
        Edit(*manager).trackerInterval = Manager::kDefaultTrackerInterval;
        manager->Open();
        EXPECT_EQ(manager->TrackerInterval(), interval);
        manager->Close();
    }
}

TEST_F(WebsocketTrackerTest, RepliesFillThePeerTable) {
    struct Case {
        const char* name;
        std::string body;
        std::set<std::string> keys;
        size_t opens;
        const char* internetIp;
    };
    const Case cases[] = {
        {"status other than 200",
         R"({"status":500,"host":"203.0.113.1","peerlist":[)" + Entry("a", "127.0.0.3", 1) + "]}",
         {},
         0,
         "198.51.100.1"},
        {"broken JSON", "{\"status\":", {}, 0, "198.51.100.1"},
        {"empty body", "", {}, 1, "198.51.100.1"},
        {"self and unusable addresses are skipped",
         Reply({Entry("SELF", "127.0.0.2", 1443), Entry("lo", "127.0.0.1", 2000), Entry("any", "0.0.0.0", 2000),
                Entry("all", "255.255.255.255", 2000), Entry("", "127.0.0.4", 2000),
                Entry("Peer-A", "127.0.0.3", 2000)}),
         {"peer-a"},
         1,
         "203.0.113.7"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        manager->Close();
        manager = std::make_shared<Manager>(io, pool.get(), &events);
        events.managerOpens.clear();
        Edit(*manager).sharePort = 1443;
        Edit(*manager).innerIp = "127.0.0.2";
        Edit(*manager).internetIp = "198.51.100.1";
        manager->ParseTrackerResponse(entry.body);
        EXPECT_EQ(PeerKeys(), entry.keys);
        EXPECT_EQ(events.managerOpens.size(), entry.opens);
        EXPECT_EQ(manager->InternetIp(), entry.internetIp);
        EXPECT_EQ(context.GetConnections().websocketTotalNodeCount,
                  entry.opens ? static_cast<int32_t>(entry.keys.size()) : 0);
        Edit(context).connections.websocketTotalNodeCount = 0;
    }
}

TEST_F(WebsocketTrackerTest, DifferentlyCasedIdsKeepOneEntryAndOpenIsReportedOnce) {
    manager->ParseTrackerResponse(Reply({Entry("ABCdef", "127.0.0.3", 2000)}));
    manager->ParseTrackerResponse(Reply({Entry("abcDEF", "127.0.0.3", 2001)}));
    ASSERT_EQ(PeerKeys(), std::set<std::string>{"abcdef"});
    const auto& peer = *manager->Peers().at("abcdef");
    EXPECT_EQ(peer.peerId(), "abcDEF");
    EXPECT_EQ(peer.port(), 2001);
    EXPECT_TRUE(peer.listed());
    EXPECT_EQ(events.managerOpens, std::vector<int32_t>{0});
}

TEST_F(WebsocketTrackerTest, AFullTableIgnoresTheRestOfTheList) {
    manager->SetMaxPeers(2);
    manager->ParseTrackerResponse(Reply({Entry("a", "127.0.0.3", 1), Entry("b", "127.0.0.3", 2),
                                         Entry("c", "127.0.0.3", 3), Entry("d", "127.0.0.3", 4)}));
    ASSERT_EQ(manager->Peers().size(), 4u);
    manager->ParseTrackerResponse(Reply({Entry("e", "127.0.0.3", 5), Entry("a", "127.0.0.3", 99)}));
    EXPECT_EQ(PeerKeys(), (std::set<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(manager->Peers().at("a")->port(), 1) << "entries after the refused one are not read";
}

TEST_F(WebsocketTrackerTest, MappingIsAskedAgainOnlyWhenTheKnownPublicAddressChanges) {
    tools::upnp::MapSettings settings;
    settings.enabled = true;
    settings.upnpEnabled = false;
    settings.natPmpEnabled = false;
    Edit(*manager).portMapper = std::make_shared<tools::upnp::MapService>(io, manager.get(), settings);
    Edit(*manager).sharePort = 1443;
    tools::upnp::MapInfo granted;
    granted.internalPort = 1443;
    granted.externalPort = 20000;
    granted.externalAddress = "198.51.100.4";
    manager->onMapResult(granted, true);
    EXPECT_EQ(events.upnpCodes, std::vector<int32_t>{0});
    EXPECT_TRUE(context.GetConnections().upnpMapSuccess);
    EXPECT_EQ(context.GetConnections().upnpMappedOutPort, 20000);
    EXPECT_EQ(context.GetConnections().upnpMappedAddress, "198.51.100.4");
    EXPECT_EQ(QueryOf(manager->BuildTrackerUrl())["pid"], "33-" + manager->peerId() + "-1443-20000");

    manager->ParseTrackerResponse(Reply({}, "203.0.113.1"));
    EXPECT_FALSE(manager->MappingInProgress()) << "the first address is no change";
    manager->ParseTrackerResponse(Reply({}, "203.0.113.1"));
    EXPECT_FALSE(manager->MappingInProgress());
    manager->ParseTrackerResponse(Reply({}, "203.0.113.2"));
    EXPECT_TRUE(manager->MappingInProgress());
    EXPECT_EQ(context.GetConnections().upnpMappedInPort, 1443);

    manager->onMapResult(granted, false);
    EXPECT_EQ(events.upnpCodes, (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(manager->ExternalPort(), 20000u) << "a failure keeps the earlier mapping";
}

TEST_F(WebsocketTrackerTest, MaintenanceDialsTheLeastTriedPeersUpToTheLimit) {
    probe->Advance(100000000);
    const std::pair<int32_t, std::set<std::string>> cases[] = {{1, {"c"}}, {2, {"b", "c"}}, {3, {"a", "b", "c"}}};
    for (const auto& [limit, dialled] : cases) {
        SCOPED_TRACE(limit);
        manager->Close();
        AddPeer("a", 2, 0);
        AddPeer("b", 0, 1);
        AddPeer("c", 0, 0);
        manager->SetMaxPeers(limit);
        manager->CheckPeers();
        std::set<std::string> withSession;
        for (const auto& [key, peer] : manager->Peers()) {
            if (peer->session()) withSession.insert(key);
        }
        EXPECT_EQ(withSession, dialled);
        EXPECT_EQ(manager->LiveSessionCount(), limit);
    }
}

TEST_F(WebsocketTrackerTest, MaintenanceDropsWornOutPeersAndWaitsBeforeRedialling) {
    probe->Advance(100000000);
    const int64_t now = core::common::GetTickMicroseconds();
    AddPeer("tried-six-times", 6, 0);
    AddPeer("closed-four-times", 0, 4);
    AddPeer("not-listed", 0, 0, false);
    AddPeer("tried-30s-ago", 1, 0)->setLastAttempt(now - 30000000);
    AddPeer("tried-61s-ago", 1, 0)->setLastAttempt(now - 61000000);
    manager->CheckPeers();
    EXPECT_EQ(PeerKeys(), (std::set<std::string>{"tried-30s-ago", "tried-61s-ago"}));
    EXPECT_EQ(manager->Peers().at("tried-30s-ago")->attempts(), 1);
    EXPECT_FALSE(manager->Peers().at("tried-30s-ago")->session());
    EXPECT_EQ(manager->Peers().at("tried-61s-ago")->attempts(), 2);
    EXPECT_TRUE(manager->Peers().at("tried-61s-ago")->session());

    // A dial whose socket never opens counts as alive for the connect time-out only.
    probe->Advance(manager->ConnectTimeout() + 1);
    manager->CheckPeers();
    EXPECT_FALSE(manager->Peers().at("tried-61s-ago")->session());
    EXPECT_EQ(manager->Peers().at("tried-61s-ago")->closedSessions(), 1);
    EXPECT_EQ(events.closedSessions.size(), 1u);
}

TEST_F(WebsocketTrackerTest, LocalAddressesLeaveOutLoopbackAndWildcards) {
    const std::pair<const char*, uint32_t> interfaces[] = {
        {"lo", 0x7f000001}, {"eth0", 0xc000020a}, {"eth1", 0}, {"eth2", 0xffffffff}, {"eth3", 0xc6336403}};
    for (const auto& [name, address] : interfaces) {
        core::common::InterfaceAddress entry;
        entry.name = name;
        entry.up = true;
        entry.ipv4 = true;
        entry.address = address;
        probe->interfaces.push_back(entry);
    }
    std::vector<std::string> added;
    protocol::websocket::AddLocalAddresses([&added](const std::string& address) { added.push_back(address); });
    EXPECT_EQ(added, (std::vector<std::string>{"192.0.2.10", "198.51.100.3"}));
}

}  // namespace
}  // namespace protocoltest
