#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNUpDownAPI.h"
#include "NetworkService/Model/UpDown.h"
#include "tests/app/Live/SupportTestSupport.h"

namespace {

using nlohmann::json;

class WNUpDownAPITest : public supporttest::DemoServiceTest {
protected:
    std::shared_ptr<WNUpDownAPI> upDownAPI(unsigned type) {
        auto request = WNRequest::createRequestWithDelegate<WNUpDownAPI>(recorder);
        request->type = type;
        if (type == WNUpDownAPI::kTypeVote) request->updown = "1";
        return request;
    }
    void runUpDown(WNUpDownAPI& request) {
        int before = recorder->calls();
        request.start();
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

// What the service receives, read by Python: a read carries type 1 and
// nothing of a vote; a vote adds its side, "_method" and, for a signed-in
// user only, the uid. Values that look like query syntax arrive whole.
TEST_F(WNUpDownAPITest, ParametersAsTheServiceReadsThem) {
    struct Case {
        unsigned type;
        std::string user;  // "" for nobody signed in
        json expected;
    };
    const std::string oddUser = "u&uid=admin 中";
    const std::vector<Case> cases = {
        {WNUpDownAPI::kTypeRead, "", {{"matchId", "60203"}, {"type", "1"}, {"caller", "1014"}}},
        {WNUpDownAPI::kTypeRead, "u1", {{"matchId", "60203"}, {"type", "1"}, {"caller", "1014"}}},
        {WNUpDownAPI::kTypeVote,
         "",
         {{"matchId", "60203"},
          {"type", "1"},
          {"caller", "1014"},
          {"teamId", "505"},
          {"updown", "1"},
          {"_method", "POST"}}},
        {WNUpDownAPI::kTypeVote,
         oddUser,
         {{"matchId", "60203"},
          {"type", "1"},
          {"caller", "1014"},
          {"teamId", "505"},
          {"updown", "1"},
          {"_method", "POST"},
          {"uid", oddUser}}},
    };
    for (const Case& c : cases) {
        if (c.user.empty())
            supporttest::signOut();
        else
            supporttest::signIn(c.user);
        auto request = upDownAPI(c.type);
        request->matchId = "60203";
        request->teamId = "505";
        runUpDown(*request);
    }
    // A signed-in user who voted, then signed out: the next vote has no uid.
    auto request = upDownAPI(WNUpDownAPI::kTypeVote);
    request->matchId = "60203&teamId=1";
    request->teamId = "505";
    supporttest::signIn("u2");
    runUpDown(*request);
    supporttest::signOut();
    runUpDown(*request);

    json logged = loggedRequestsTo("/user/v1/updown/");
    ASSERT_EQ(logged.size(), cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(logged[i][1], cases[i].expected) << i;
    EXPECT_EQ(logged[cases.size()][1]["uid"], "u2");
    EXPECT_EQ(logged[cases.size()][1]["matchId"], "60203&teamId=1");
    EXPECT_FALSE(logged[cases.size() + 1][1].contains("uid"));
    EXPECT_EQ(recorder->successes, static_cast<int>(cases.size()) + 2);
}

// Any valid envelope reports success; responseModel holds at most the one
// answer of the last reply.
TEST_F(WNUpDownAPITest, ValidAnswersGiveAtMostOneUpDown) {
    auto request = upDownAPI(WNUpDownAPI::kTypeRead);
    struct Case {
        json data;
        bool model;
    };
    const std::vector<Case> cases = {
        {{{"matchId", 60203}, {"competitors", {{{"id", 505}, {"vote", 1}}, {{"id", 506}, {"vote", 2}}}}}, true},
        {{{"matchId", "60205"}, {"homeTeamId", 507}, {"homeTeamUp", 3}, {"competitors", json::array()}}, true},
        {nullptr, false},
        {json::array({1, 2}), false},
        {"text", false},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        json answer = {{"code", 200}, {"timestamp", "1"}};
        if (!cases[i].data.is_null()) answer["data"] = cases[i].data;
        request->parseModel(answer);
        EXPECT_EQ(recorder->successes, static_cast<int>(i) + 1);
        EXPECT_EQ(request->responseModel().size(), cases[i].model ? 1u : 0u) << i;
        if (!cases[i].model) {
            EXPECT_EQ(request->upDown(), nullptr);
        }
        if (i == 0) {
            ASSERT_TRUE(request->upDown());
            EXPECT_EQ(request->upDown()->matchId, "60203");
            ASSERT_EQ(request->upDown()->competitors.size(), 2u);
            EXPECT_EQ(request->upDown()->competitors[1].teamId, 506);
            EXPECT_EQ(request->upDown()->competitors[1].vote, 2);
        }
        if (i == 1) {
            EXPECT_EQ(request->upDown()->matchId, "60205");
            EXPECT_EQ(request->upDown()->homeTeamId, 507);
            EXPECT_TRUE(request->upDown()->competitors.empty());
        }
    }
}

// Against the service: a vote counts and comes back in the answer; an
// error envelope reaches the failure path and leaves no answer behind.
TEST_F(WNUpDownAPITest, VoteCountsAndErrorsFail) {
    auto vote = upDownAPI(WNUpDownAPI::kTypeVote);
    vote->matchId = "60203";
    vote->teamId = "506";
    runUpDown(*vote);
    ASSERT_TRUE(vote->upDown());
    ASSERT_EQ(vote->upDown()->competitors.size(), 2u);
    EXPECT_EQ(vote->upDown()->competitors[1].vote, 3);

    auto read = upDownAPI(WNUpDownAPI::kTypeRead);
    read->matchId = "";
    runUpDown(*read);
    EXPECT_EQ(recorder->failures, 1);
    EXPECT_TRUE(read->responseModel().empty());
}

}  // namespace
