// The chat history answer as the match page reads it: the room's window
// and the answer's status; answers without a room keep the last history.
#include <gtest/gtest.h>

#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatRoomInfo.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/net/HttpTask.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

struct Outcome : RequestCallBackDelegate {
    void requestCallbackSuccess(WNRequest&) override { ++successes; }
    void requestCallbackFailure(WNRequest&) override { ++failures; }
    int successes = 0;
    int failures = 0;
};

class WNChatHistoryRequestTest : public livetest::LiveStoreTest {
protected:
    // Sends one request for the room and waits for its outcome.
    void ask(const nlohmann::json& reply) {
        host.answerChatHistory(reply);
        request->setChatRoomId("room-7");
        request->start();
        ASSERT_TRUE(livetest::runUntil([&] { return request->task && request->task->isFinished(); }));
    }

    livetest::MatchHost host;
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::shared_ptr<WNChatHistoryRequest> request = WNRequest::createRequestWithDelegate<WNChatHistoryRequest>(outcome);
};

TEST_F(WNChatHistoryRequestTest, StatusAndRoomOfEachAnswer) {
    nlohmann::json room{{"startTime", "100"}, {"endTime", 200}, {"roomId", "r"}, {"islive", "1"}};
    ask({{"code", 200}, {"data", {{"result", {{"roomInfo", room}}}}}});
    ASSERT_TRUE(request->history());
    EXPECT_EQ(request->history()->status, "1") << "no status reads as 1";
    ASSERT_TRUE(request->history()->roomInfo);
    EXPECT_EQ(request->history()->roomInfo->endTime, "200");
    EXPECT_EQ(host.targets("/chat/history"), std::vector<std::string>{"/chat/history?roomId=room-7&version=2.0"});

    ask({{"code", 200}, {"data", {{"status", 3}, {"result", {{"roomInfo", room}}}}}});
    EXPECT_EQ(request->history()->status, "3");

    auto kept = request->history();
    ask({{"code", 200}, {"data", nlohmann::json::array()}});
    ask({{"code", 200}, {"data", {{"result", "none"}}}});
    EXPECT_EQ(request->history(), kept) << "an answer without a result keeps the last history";
    EXPECT_EQ(outcome->successes, 4);

    ask({{"code", 500}, {"msg", "busy"}});
    EXPECT_EQ(outcome->failures, 1);
    EXPECT_EQ(request->history(), kept);
}

// Open strictly between its start and end second.
TEST(WNChatRoomInfoTest, OpenStrictlyInsideItsWindow) {
    WNChatRoomInfo room;
    room.startTime = "1000";
    room.endTime = "2000";
    for (auto [now, open] : std::vector<std::pair<double, bool>>{
             {999.5, false}, {1000.0, false}, {1000.9, false}, {1001.0, true}, {1999.9, true}, {2000.0, false}})
        EXPECT_EQ(room.isValidChatRoom(foundation::Date{now}), open) << now;
    room.endTime = "";
    EXPECT_FALSE(room.isValidChatRoom(foundation::Date{1500}));
}

}  // namespace
