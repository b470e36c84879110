// The demo service's chat rooms as the application meets them: the history
// names the chat server, the join brings the scripted lines, a posted line
// comes back to the room, and the support websocket shares like totals and
// the users online without their credentials.
#include <gtest/gtest.h>

#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatRoomInfo.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "Classes/Helpers/WNGlobleVariate.h"
#include "NetworkService/Model/UserInfo.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/Chat/ChatTestSupport.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

struct HistoryOutcome : RequestCallBackDelegate {
    void requestCallbackSuccess(WNRequest&) override { ++answers; }
    void requestCallbackFailure(WNRequest&) override { ++answers; }
    int answers = 0;
};

class DemoChatRoomTest : public livetest::DemoServiceStoreTest {
protected:
    std::shared_ptr<WNChatHistory> history(const std::string& room) {
        auto outcome = std::make_shared<HistoryOutcome>();
        auto request = WNRequest::createRequestWithDelegate<WNChatHistoryRequest>(outcome);
        request->setChatRoomId(room);
        request->start();
        EXPECT_TRUE(livetest::runUntil([&] { return outcome->answers == 1; }));
        return request->history();
    }
    std::shared_ptr<WNLikeService> likeService(const std::shared_ptr<chattest::LikeEvents>& events) {
        auto service = std::make_shared<WNLikeService>();
        service->setDelegate(events);
        WNLikeService::Settings settings;
        settings.host = net::ServiceHosts::shared().get(net::ServiceHost::SupportWebSocket);
        settings.path = "api/chartroom/websocket";
        service->setSettings(std::move(settings));
        WNLikeService::Room room;
        room.params = {{"session_type", "ROOM"}, {"session_id", "7001"}};
        room.roomId = "7001";
        service->setRoom(std::move(room));
        service->reconnect();
        return service;
    }
};

TEST_F(DemoChatRoomTest, JoinScriptedLinesAndAPostedLine) {
    auto room = history("7001");
    ASSERT_TRUE(room && room->roomInfo && room->server);
    EXPECT_TRUE(room->roomInfo->isValidChatRoom(foundation::Date{static_cast<double>(std::time(nullptr))}));
    EXPECT_EQ(room->list.size(), 2u);

    auto events = std::make_shared<chattest::ChatEvents>();
    auto service = std::make_shared<WNChatService>();
    service->delegate = events;
    service->setServerInfo(room->server);
    service->joinChatWithRoomId("7001");
    ASSERT_TRUE(livetest::runUntil([&] { return events->received.size() == 3; }));
    EXPECT_EQ(events->joined, 1);
    EXPECT_EQ(events->received[0]->message, "比赛开始了！");

    auto line = service->sendMessage("你好");
    ASSERT_TRUE(livetest::runUntil([&] { return events->received.size() == 4 && !events->sent.empty(); }));
    EXPECT_EQ(events->received[3]->message, "你好") << "the room pushes the posted line";
    EXPECT_EQ(line->sendState(), WNChatMessage::SendState::Sent);

    // A join with another token is refused; its vtkey never came.
    auto stranger = std::make_shared<WNChatService>();
    auto strangerEvents = std::make_shared<chattest::ChatEvents>();
    stranger->delegate = strangerEvents;
    auto forged = std::make_shared<WNChatServerInfo>(*room->server);
    forged->token = "guess";
    stranger->setServerInfo(forged);
    stranger->joinChatWithRoomId("7001");
    ASSERT_TRUE(livetest::runUntil([&] { return !strangerEvents->joinErrors.empty(); }));
    EXPECT_EQ(strangerEvents->joined, 0);
    stranger->sendMessage("混进来");
    ASSERT_TRUE(livetest::runUntil([&] { return !strangerEvents->sendErrors.empty(); }));
    EXPECT_EQ(strangerEvents->sendErrors[0].code, -1003);
    stranger->disconnect();
    service->disconnect();
}

TEST_F(DemoChatRoomTest, RoomSharesLikesAndUsersWithoutCredentials) {
    WNGlobleVariate::sharedInstance().setNetworkStatus(1);
    auto fanEvents = std::make_shared<chattest::LikeEvents>();
    auto watcherEvents = std::make_shared<chattest::LikeEvents>();
    auto fan = likeService(fanEvents);
    auto watcher = likeService(watcherEvents);
    ASSERT_TRUE(livetest::runUntil([&] { return fanEvents->opened == 1 && watcherEvents->opened == 1; }));

    fan->sendJSONPacket({{"type", "REQTYPE_USERINFOTO"},
                         {"userId", "u-fan"},
                         {"nickName", "铁杆"},
                         {"ossToken", "secret-oss"},
                         {"mobile", "13800000000"}});
    fan->setCampId(603);
    fan->sendCampPacket();
    fan->sendLikePacket(7);
    fan->sendLikePacket(1000);
    fan->sendLikePacket(4000000000u);
    ASSERT_TRUE(livetest::runUntil([&] {
        return !watcherEvents->campLikes.empty() && watcherEvents->campLikes.back().count("603") &&
               watcherEvents->campLikes.back().at("603") == 1007;
    })) << "a packet adds at most 1000 likes, a larger number nothing";
    // Who is online comes shortly after, changes close together in one list.
    std::shared_ptr<UserInfo> seen;
    ASSERT_TRUE(livetest::runUntil([&] {
        if (watcherEvents->online.empty()) return false;
        for (auto& user : watcherEvents->online.back())
            if (user->userId() == "u-fan") seen = user;
        return seen != nullptr;
    }));
    EXPECT_EQ(watcherEvents->totals.back(), 2);
    EXPECT_EQ(seen->text("nickName"), "铁杆");
    EXPECT_FALSE(seen->ossToken());
    EXPECT_FALSE(seen->text("mobile"));
    fan->disconnect();
    watcher->disconnect();
}

}  // namespace
