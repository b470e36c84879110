// The chat models and the two chat requests of the chat-history and
// open-interface hosts: what they read, what they refuse, what they import.
#include <gtest/gtest.h>

#include "Classes/Chat/API/WNChatHistoryRequest.h"
#include "Classes/Chat/API/WNChatMessageRequest.h"
#include "Classes/Chat/API/WNPhraseRequest.h"
#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Model/WNChatHistory.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/Model/WNChatPostInfo.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "Classes/Chat/Model/WNChatUsers.h"
#include "NetworkService/Helpers/WNLogSecrets.h"
#include "NetworkService/Model/UserInfo.h"
#include "NetworkService/Model/UserManager.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/foundation/Device.h"
#include "platform/net/HttpTask.h"
#include "tests/app/Chat/ChatTestSupport.h"
#include "tests/app/Live/MatchPageTestSupport.h"

namespace {

struct ChatOutcome : RequestCallBackDelegate {
    void requestCallbackSuccess(WNRequest&) override { ++successes; }
    void requestCallbackFailure(WNRequest&) override { ++failures; }
    int successes = 0;
    int failures = 0;
};

std::shared_ptr<UserInfo> signIn(const std::string& id, const std::string& token) {
    auto user = std::dynamic_pointer_cast<UserInfo>(livetest::context().importObject(
        UserInfo::kEntityName, {{"user_id", id}, {"nickname", "本人"}, {"ossToken", token}, {"role", "0"}}));
    user->setValue("loginState", true);
    UserManager::sharedInstance().setUserInfo(user);
    return user;
}

class ChatModelsTest : public livetest::LiveStoreTest {};

TEST_F(ChatModelsTest, HistoryResultWithServerPostAndLines) {
    auto history = WNChatHistory::fromJSON({
        {"server", {{"server", "127.0.0.1:9001"}, {"token", 42}}},
        {"post", {{"roomId", "7"}, {"message", "公告"}}},
        {"list", {{{"message", "一"}, {"user", {{"uid", "u-1"}, {"nickname", "甲"}}}}, "skipped", {{"message", "二"}}}},
    });
    ASSERT_TRUE(history && history->server && history->post);
    EXPECT_EQ(history->server->token, "42");
    EXPECT_EQ(history->post->message, "公告");
    ASSERT_EQ(history->list.size(), 2u);
    EXPECT_EQ(history->list[0]->user->text("nickName"), "甲");
    EXPECT_FALSE(history->list[1]->user);
    EXPECT_FALSE(history->roomInfo);
}

// A request object reused for another room forgets the first room.
TEST_F(ChatModelsTest, ReusedHistoryRequestNeverPassesAnotherRoomOff) {
    livetest::MatchHost host;
    auto outcome = std::make_shared<ChatOutcome>();
    auto request = WNRequest::createRequestWithDelegate<WNChatHistoryRequest>(outcome);
    auto ask = [&](const std::string& room, const nlohmann::json& reply) {
        host.answerChatHistory(reply);
        request->setChatRoomId(room);
        request->start();
        ASSERT_TRUE(livetest::runUntil([&] { return request->task && request->task->isFinished(); }));
    };
    ask("a&b=1", {{"code", 200}, {"data", {{"result", {{"roomInfo", {{"roomId", "a"}}}}}}}});
    ASSERT_TRUE(request->history());
    EXPECT_EQ(host.targets("/chat/history").back(), "/chat/history?roomId=a%26b%3D1&version=2.0")
        << "a room id cannot add parameters";
    ask("a&b=1", {{"code", 200}, {"data", nlohmann::json::array()}});
    EXPECT_TRUE(request->history()) << "the same room keeps its history";
    ask("other", {{"code", 200}, {"data", nlohmann::json::array()}});
    EXPECT_FALSE(request->history()) << "another room's answer without a result has no history";
    EXPECT_EQ(outcome->successes, 3);
}

TEST_F(ChatModelsTest, ChatImportsTakeOnlyPublicFields) {
    auto me = signIn("u-me", "secret-oss");
    auto stranger = WNChatUsers::importUser({{"uid", "u-2"},
                                             {"nickname", "路人"},
                                             {"ossToken", "planted"},
                                             {"loginState", true},
                                             {"role", "2"},
                                             {"mobile", "13800000000"}});
    ASSERT_TRUE(stranger);
    EXPECT_EQ(stranger->text("nickName"), "路人");
    EXPECT_EQ(stranger->text("role"), "2") << "the badge of others is shown";
    EXPECT_FALSE(stranger->ossToken());
    EXPECT_FALSE(stranger->text("mobile"));
    EXPECT_FALSE(stranger->loginState());

    auto again = WNChatUsers::importUser({{"user_id", "u-me"},
                                          {"ossToken", "x"},
                                          {"loginState", false},
                                          {"role", "1"},
                                          {"tvToken", "y"},
                                          {"nickname", "新名"}});
    EXPECT_EQ(again, me) << "the same account is the same row";
    EXPECT_EQ(me->ossToken(), "secret-oss");
    EXPECT_FALSE(me->text("tvToken"));
    EXPECT_TRUE(me->loginState());
    EXPECT_EQ(me->text("role"), "0");
    EXPECT_FALSE(WNChatUsers::importUser({{"nickname", "无名"}})) << "no id, no row";
}

// An author met again is the same row, updated from the new record, until
// the row leaves the store; then the store's own row is found or made.
TEST_F(ChatModelsTest, AuthorsMetAgainAreTheirRowUntilItIsDeleted) {
    auto first = WNChatUsers::importUser({{"uid", "u-5"}, {"nickname", "五号"}});
    ASSERT_TRUE(first);
    auto again =
        WNChatUsers::importUser({{"uid", "u-5"}, {"nickname", "新五号"}, {"avatar", "http://127.0.0.1/5.png"}});
    EXPECT_EQ(again, first);
    EXPECT_EQ(first->text("avatar"), "http://127.0.0.1/5.png");
    EXPECT_FALSE(WNChatUsers::importUser({{"uid", 5}})) << "a number for an id is still refused";
    livetest::context().deleteObject(first);
    auto remade = WNChatUsers::importUser({{"uid", "u-5"}, {"nickname", "五号"}});
    ASSERT_TRUE(remade);
    EXPECT_NE(remade, first);
    EXPECT_FALSE(remade->isDeleted());
    EXPECT_EQ(remade->text("nickName"), "五号");
}

TEST_F(ChatModelsTest, LocalLineAndRowHeights) {
    auto me = signIn("u-me", "t");
    auto line = WNChatMessage::messageWithContent("这是一条很长很长的聊天消息，用来看看横屏时的行高是不是按宽度量的");
    EXPECT_EQ(line->user, me);
    EXPECT_EQ(line->sendState(), WNChatMessage::SendState::Sending);
    line->updateCellHeight();
    double ipadLand = line->landCellHeight();
    EXPECT_GT(line->cellHeight(), line->landCellHeight());
    auto facts = foundation::Device::current();
    facts.model = "iPhone";
    foundation::Device::setCurrentForTesting(facts);
    line->updateCellHeight();
    foundation::Device::resetForTesting();
    EXPECT_GT(line->landCellHeight(), ipadLand) << "148 wide wraps more than 205";
}

class ChatRequestsTest : public livetest::LiveStoreTest {
protected:
    livetest::MatchHost host;
};

TEST_F(ChatRequestsTest, PhrasesKeepTheContentOfObjects) {
    auto outcome = std::make_shared<ChatOutcome>();
    auto request = WNRequest::createRequestWithDelegate<WNPhraseRequest>(outcome);
    request->gameId = "100002000";
    host.answer("/api/chartroom/v1/shortcut/list",
                {{"code", 2000}, {"data", {{{"content", "加油"}}, 3, {{"other", 1}}, {{"content", "好球"}}}}});
    request->start();
    ASSERT_TRUE(livetest::runUntil([&] { return outcome->successes == 1; }));
    std::vector<std::string> phrases;
    for (auto& row : request->responseModel()) phrases.push_back(std::any_cast<nlohmann::json>(row).get<std::string>());
    EXPECT_EQ(phrases, (std::vector<std::string>{"加油", "好球"}));
    EXPECT_EQ(host.targets("/api/chartroom").back(), "/api/chartroom/v1/shortcut/list?type=100002000");

    host.answer("/api/chartroom/v1/shortcut/list", {{"code", 200}, {"data", nlohmann::json::array()}});
    request->start();
    ASSERT_TRUE(livetest::runUntil([&] { return outcome->failures == 1; }));
}

// Every way a line can fail reaches the owner as a failure with an error,
// and the local line says it was not sent.
TEST_F(ChatRequestsTest, LinesThatFailAreMarkedNotSent) {
    auto events = std::make_shared<chattest::ChatEvents>();
    auto service = std::make_shared<WNChatService>();
    service->delegate = events;
    EXPECT_FALSE(service->sendMessage("无房间")) << "no room, nothing sent";

    // A room is set by a join attempt; nothing listens on its server.
    auto info = std::make_shared<WNChatServerInfo>();
    info->server = "";
    service->setServerInfo(info);
    service->joinChatWithRoomId("7001");
    signIn("u-me", "oss-secret");

    struct Case {
        nlohmann::json reply;
        std::string domain;
        long code;
    };
    const Case cases[] = {
        {{{"code", 1001}, {"data", {{"errorMessage", "禁言中"}}}}, "禁言中", 1001},
        {{{"code", "-1003"}, {"data", {{"errorMessage", ""}}}}, "unknown error", -1003},
        {{{"code", 500}}, "unknown error", 500},
        {{{"code", 2000}, {"data", {{"result", "not an object"}}}}, "unknown error", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.dump());
        host.answer("/chat/message", c.reply);
        size_t before = events->sendErrors.size();
        auto line = service->sendMessage("你好");
        ASSERT_TRUE(line);
        ASSERT_TRUE(livetest::runUntil([&] { return events->sendErrors.size() == before + 1; }));
        EXPECT_EQ(events->sendErrors.back().domain, c.domain);
        EXPECT_EQ(events->sendErrors.back().code, c.code);
        EXPECT_EQ(line->sendState(), WNChatMessage::SendState::NotSent);
    }

    host.answer("/chat/message", {{"code", 2000}, {"data", {{"result", {{"message", "你好"}}}}}});
    auto first = service->sendMessage("一");
    auto second = service->sendMessage("二");
    ASSERT_TRUE(livetest::runUntil([&] { return events->sent.size() == 2; }));
    EXPECT_EQ(first->sendState(), WNChatMessage::SendState::Sent) << "a second line does not cancel the first";
    EXPECT_EQ(second->sendState(), WNChatMessage::SendState::Sent);
    auto targets = host.targets("/chat/message");
    EXPECT_NE(targets.back().find("sso_tk=oss-secret"), std::string::npos);
    EXPECT_NE(targets.back().find("camp=&"), std::string::npos) << "no side yet";
    EXPECT_EQ(WNLogSecrets::maskedText(targets.back()).find("oss-secret"), std::string::npos)
        << "the token never reaches a log line";
}

}  // namespace
