// The support websocket against a Python websockets server: the URL, the
// packets it sends, what it makes of the room's packets, and how often it
// reconnects by itself.
#include <gtest/gtest.h>

#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ProgressHud.h"
#include "platform/ui/Window.h"
#include "tests/app/Chat/ChatTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using chattest::PythonPeer;

class WNLikeServiceTest : public livetest::LiveStoreTest {
protected:
    void SetUp() override {
        LiveStoreTest::SetUp();
        WNGlobleVariate::sharedInstance().setNetworkStatus(1);
        window->makeKeyAndVisible();
        service->setDelegate(events);
        settings.path = "api/chartroom/websocket";
        service->setSettings(settings);
        room.params = {{"session_type", "ROOM"}, {"session_id", "7001"}};
        room.roomId = "7001";
        room.liveId = "live-1";
        room.matchId = "9202";
        service->setRoom(room);
        service->setUserId("u-me");
    }
    void TearDown() override {
        service->disconnect();
        window.reset();
        LiveStoreTest::TearDown();
    }
    void open(const PythonPeer& peer) {
        settings.host = "127.0.0.1";
        settings.port = std::to_string(peer.port());
        service->setSettings(settings);
        service->reconnect();
    }
    std::vector<nlohmann::json> received(const PythonPeer& peer, const std::string& type) const {
        std::vector<nlohmann::json> packets;
        for (auto& event : peer.events())
            if (event.value("event", "") == "recv" && event["packet"].value("type", "") == type)
                packets.push_back(event["packet"]);
        return packets;
    }
    std::string shownMessage() const {
        for (auto& view : window->subviews())
            if (auto hud = std::dynamic_pointer_cast<ui::ProgressHud>(view); hud && hud->isShowing())
                return hud->labelText();
        return "";
    }
    size_t opens(const PythonPeer& peer) const {
        size_t count = 0;
        for (auto& event : peer.events()) count += event.value("event", "") == "open";
        return count;
    }

    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
    std::shared_ptr<chattest::LikeEvents> events = std::make_shared<chattest::LikeEvents>();
    std::shared_ptr<WNLikeService> service = std::make_shared<WNLikeService>();
    WNLikeService::Settings settings;
    WNLikeService::Room room;
};

TEST_F(WNLikeServiceTest, UrlQueryStartsWithAnAmpersandAndEscapesValues) {
    settings.host = "h";
    service->setSettings(settings);
    room.params = {{"session_type", "ROOM"}};
    service->setRoom(room);
    EXPECT_EQ(service->socketUrl(), "ws://h/api/chartroom/websocket?&session_type=ROOM");
    settings.port = "81";
    service->setSettings(settings);
    room.params = {{"session_type", "ROOM"}, {"session_id", "1&x=2"}};
    service->setRoom(room);
    EXPECT_EQ(service->socketUrl(), "ws://h:81/api/chartroom/websocket?&session_type=ROOM&session_id=1%26x%3D2");
    settings.url = "ws://given/x";
    service->setSettings(settings);
    EXPECT_EQ(service->socketUrl(), "ws://given/x");
}

TEST_F(WNLikeServiceTest, SendsPacketsAndReadsTheRoom) {
    PythonPeer peer("room_ws_peer.py", "talk");
    open(peer);
    ASSERT_TRUE(peer.waitFor([](const nlohmann::json& e) { return e.value("event", "") == "open"; }));
    EXPECT_EQ(peer.events()[0]["path"], "/api/chartroom/websocket?&session_type=ROOM&session_id=7001");
    ASSERT_TRUE(
        foundation::RunLoop::main().runUntil([&] { return events->opened == 1 && events->totals.size() == 1; }));

    // Totals are whole numbers whatever way the server wrote them.
    EXPECT_EQ(events->campLikes[0], (WNLikeServiceDelegate::CampLikes{{"501", 12}, {"502", 7}}));
    ASSERT_TRUE(events->likers[0]);
    EXPECT_EQ(events->likers[0]->text("nickName"), "七号");
    EXPECT_FALSE(events->likers[0]->ossToken()) << "a room packet plants no token";
    EXPECT_FALSE(events->likers[0]->loginState());
    EXPECT_EQ(events->totals[0], 3);
    EXPECT_EQ(events->online[0].size(), 2u);
    EXPECT_EQ(events->online[0][0], events->likers[0]) << "one account, one row";

    service->sendLikePacket(5);  // no side yet: nothing
    service->sendMessage("加油");
    service->setCampId(501);
    service->sendCampPacket();
    service->sendLikePacket(7);
    ASSERT_TRUE(peer.waitFor([](const nlohmann::json& e) {
        return e.value("event", "") == "recv" && e["packet"].value("type", "") == "REQTYPE_LIKESTO";
    }));
    auto likes = received(peer, "REQTYPE_LIKESTO");
    ASSERT_EQ(likes.size(), 1u);
    EXPECT_EQ(likes[0], (nlohmann::json{{"type", "REQTYPE_LIKESTO"},
                                        {"number", 7},
                                        {"camp_id", 501},
                                        {"live_id", "live-1"},
                                        {"match_id", "9202"},
                                        {"room_id", "7001"},
                                        {"user_id", "u-me"}}));
    auto speak = received(peer, "REQTYPE_USERSPEAKTO");
    ASSERT_EQ(speak.size(), 1u);
    EXPECT_EQ(speak[0]["camp_id"], "") << "sent before a side was chosen";
    EXPECT_EQ(speak[0]["text"], "加油");
    EXPECT_EQ(received(peer, "REQTYPE_USERCAMPTO").size(), 1u);

    service->disconnect();
    service->sendMessage("无连接");
    service->sendLikePacket(1);
    EXPECT_FALSE(service->sendJSONPacket({{"type", "x"}})) << "a closed socket sends nothing";
}

// Counts a room cannot have are not shown: a negative or absurd online
// number leaves the last one, such a like total leaves the team's total.
TEST_F(WNLikeServiceTest, CountsThatAreNoCountsAreIgnored) {
    PythonPeer peer("room_ws_peer.py", "counts");
    open(peer);
    ASSERT_TRUE(foundation::RunLoop::main().runUntil([&] { return events->campLikes.size() == 2; }));
    EXPECT_EQ(events->totals, (std::vector<int64_t>{0, 0, 0, 5, 7}));
    EXPECT_EQ(events->campLikes[0], WNLikeServiceDelegate::CampLikes{});
    EXPECT_EQ(events->campLikes[1], (WNLikeServiceDelegate::CampLikes{{"501", 20}, {"502", 8}}));
}

// Two automatic reconnections in a service's life; the third close shows
// the busy message and the service stays closed.
TEST_F(WNLikeServiceTest, ThirdCloseShowsTheBusyMessage) {
    PythonPeer peer("room_ws_peer.py", "close");
    open(peer);
    auto& loop = foundation::RunLoop::main();
    for (unsigned round = 1; round <= 2; ++round) {
        ASSERT_TRUE(loop.runUntil([&] { return service->isReconnectScheduled(); })) << round;
        loop.advance(WNLikeService::kReconnectDelay);
        EXPECT_EQ(service->autoConnectCount(), round);
        ASSERT_TRUE(loop.runUntil([&] { return opens(peer) == round + 1; })) << round;
    }
    ASSERT_TRUE(loop.runUntil([&] { return shownMessage() == WNLikeService::kBusyMessage; }));
    EXPECT_STREQ(WNLikeService::kBusyMessage, "聊天室繁忙，请稍后再试");
    EXPECT_FALSE(service->isReconnectScheduled());
}

TEST_F(WNLikeServiceTest, ReconnectsAfterAServerRestartUnlessDisconnected) {
    auto peer = std::make_unique<PythonPeer>("room_ws_peer.py", "talk");
    int port = peer->port();
    open(*peer);
    auto& loop = foundation::RunLoop::main();
    ASSERT_TRUE(loop.runUntil([&] { return events->opened == 1; }));
    peer.reset();
    ASSERT_TRUE(loop.runUntil([&] { return service->isReconnectScheduled(); }));
    PythonPeer restarted("room_ws_peer.py", "talk", port);
    loop.advance(WNLikeService::kReconnectDelay);
    ASSERT_TRUE(loop.runUntil([&] { return events->opened == 2; }));

    // A close while the network is down, and a disconnect, bring no reconnection.
    WNGlobleVariate::sharedInstance().setNetworkStatus(0);
    restarted.stop();
    loop.runFor(0.5);
    EXPECT_FALSE(service->isReconnectScheduled());
    EXPECT_EQ(shownMessage(), "");
    WNGlobleVariate::sharedInstance().setNetworkStatus(1);
    PythonPeer third("room_ws_peer.py", "close", port);
    service->reconnect();
    ASSERT_TRUE(loop.runUntil([&] { return service->isReconnectScheduled(); }));
    service->disconnect();
    EXPECT_FALSE(service->isReconnectScheduled()) << "disconnect drops the scheduled reconnection";
}

}  // namespace
