#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNActionAPI.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/app/RequestRecorder.h"

namespace {

using nlohmann::json;

json eventsEnvelope(const json& data) { return {{"code", 200}, {"data", data}, {"timestamp", 1}}; }

json goal(const std::string& player, int64_t tid) {
    return {{"type", "进球"}, {"passedTime", 600}, {"tid", tid}, {"teamName", "主队"}, {"playerName", player}};
}

class WNActionAPITest : public livetest::LiveStoreTest {
protected:
    void fetch(const std::string& matchId) {
        int before = recorder->calls();
        request->matchId = matchId;
        request->start();
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    std::vector<std::string> players() {
        std::vector<std::string> names;
        for (const auto& action : request->actions()) names.push_back(action.playerName.value_or("-"));
        return names;
    }

    livetest::MatchHost host;
    std::shared_ptr<apptest::RequestRecorder> recorder = std::make_shared<apptest::RequestRecorder>();
    std::shared_ptr<WNActionAPI> request = WNRequest::createRequestWithDelegate<WNActionAPI>(recorder);
};

// One request object serves match after match: each start asks for the
// match set last, and only a list in "data" replaces the events held.
TEST_F(WNActionAPITest, EachAnswerWithAListReplacesTheEvents) {
    host.answer("/sms/ipad/v1/matches/m1/action", eventsEnvelope({goal("甲", 11), goal("乙", 12), "not an event"}));
    host.answer("/sms/ipad/v1/matches/m2/action", eventsEnvelope({{"not", "a list"}}));
    host.answer("/sms/ipad/v1/matches/m3/action", eventsEnvelope(json::array()));
    fetch("m1");
    EXPECT_EQ(players(), (std::vector<std::string>{"甲", "乙", "-"}));
    EXPECT_EQ(request->actions()[1].teamId, 12);
    fetch("m2");
    EXPECT_EQ(players().size(), 3u) << "an answer without a list keeps the events shown";
    fetch("m3");
    EXPECT_TRUE(players().empty());
    EXPECT_EQ(recorder->successes, 3);
    EXPECT_EQ(host.targets("/sms/ipad/v1/matches/"),
              (std::vector<std::string>{"/sms/ipad/v1/matches/m1/action?caller=1014",
                                        "/sms/ipad/v1/matches/m2/action?caller=1014",
                                        "/sms/ipad/v1/matches/m3/action?caller=1014"}));
    // The service's error envelope is a failure and leaves the list alone.
    fetch("m1");
    fetch("unknown");
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_EQ(players().size(), 3u);
}

TEST_F(WNActionAPITest, SubstitutionNamesBothPlayersWhereTheyAreGiven) {
    json both{{"type", "换人"},
              {"tid", 12},
              {"playerImageUrl", "http://127.0.0.1/p.png"},
              {"teamImageUrl", "http://127.0.0.1/t.png"},
              {"content", {{"up", {{"playerName", "上"}}}, {"down", {{"playerName", "下"}}}}}};
    json upOnly{{"type", "换人"}, {"content", {{"up", {{"playerName", "上"}}}}}};
    auto parsedBoth = Action::fromJson(both);
    auto parsedUp = Action::fromJson(upOnly);
    ASSERT_TRUE(parsedBoth && parsedUp);
    EXPECT_EQ(parsedBoth->upPlayerName, "上");
    EXPECT_EQ(parsedBoth->downPlayerName, "下");
    EXPECT_EQ(parsedBoth->playerImageUrl, "http://127.0.0.1/p.png");
    EXPECT_EQ(parsedBoth->teamImageUrl, "http://127.0.0.1/t.png");
    EXPECT_EQ(parsedUp->upPlayerName, "上");
    EXPECT_EQ(parsedUp->downPlayerName, std::nullopt);
    EXPECT_EQ(parsedUp->teamId, std::nullopt);
}

}  // namespace
