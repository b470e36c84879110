#include <gtest/gtest.h>

#include <memory>

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Team.h"
#include "platform/log/Log.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using livetest::importMatch;
using nlohmann::json;

json team(int64_t id, const std::string& name, bool isHome, const std::string& score = "") {
    json record = {{"teamId", id}, {"teamName", name}, {"isHome", isHome}};
    if (!score.empty()) record["score"] = score;
    return record;
}

std::vector<std::string> teamNames(const Match& match) {
    std::vector<std::string> names;
    for (auto& t : match.matchTeams()) names.push_back(t->teamName());
    return names;
}

class MatchEntityTest : public livetest::LiveStoreTest {};

// The match's name for pictures and share texts: type, round and name, a
// missing field left out without a placeholder.
TEST_F(MatchEntityTest, MatchNameJoinsTypeRoundAndNameLeavingOutWhatIsMissing) {
    struct Case {
        json record;
        std::string name;
    };
    for (const Case& c : std::vector<Case>{
             {{{"id", 1}, {"gameSType", "英超"}, {"round", "第17轮"}, {"matchName", "曼联VS利物浦"}},
              "英超 第17轮曼联VS利物浦"},
             {{{"id", 2}, {"gameSType", "英超"}, {"matchName", "曼联VS利物浦"}}, "英超 曼联VS利物浦"},
             {{{"id", 3}, {"round", 17}, {"matchName", "A"}}, " 17A"},
             {{{"id", 4}}, " "},
         }) {
        auto row = importMatch(c.record);
        ASSERT_TRUE(row);
        EXPECT_EQ(WNUtitiesMethod::getMatchName(*row), c.name) << c.record.dump();
    }
}

// Which episode objects become rows.
TEST_F(MatchEntityTest, OnlyObjectsWithANonZeroIdAreImported) {
    struct Case {
        json id;
        bool imported;
    };
    for (const Case& c : std::vector<Case>{{0, false},
                                           {nullptr, false},
                                           {"0", false},
                                           {"abc", false},
                                           {"0x9", false},
                                           {"123", true},
                                           {124, true},
                                           {" 125", true},
                                           {"126abc", true}}) {
        json record = {{"cName", "英超"}};
        if (!c.id.is_null()) record["id"] = c.id;
        auto row = importMatch(record);
        EXPECT_EQ(row != nullptr, c.imported) << c.id.dump();
        if (row) {
            EXPECT_EQ(row->programId(), c.id.is_string() ? std::stoll(c.id.get<std::string>()) : c.id.get<int64_t>());
        }
    }
    EXPECT_EQ(livetest::sqlite("SELECT programId FROM Match ORDER BY programId"), "123\n124\n125\n126\n");
}

// The home team and the display order: the home flag of the first team
// decides, the second team is home otherwise; "NBA" in any case shows the
// away team first, and the camp of the home team stays "1" either way.
TEST_F(MatchEntityTest, HomeTeamDisplayOrderAndCamps) {
    struct Case {
        std::string cName;
        bool firstIsHome, secondIsHome;
        std::vector<std::string> order;  // names in display order
        int64_t home;
    };
    const std::vector<Case> cases = {
        {"英超", true, false, {"甲", "乙"}, 11},        {"英超", false, true, {"乙", "甲"}, 12},
        {"英超", false, false, {"乙", "甲"}, 12},       {"NBA", true, false, {"乙", "甲"}, 11},
        {"nba", true, false, {"乙", "甲"}, 11},         {"NbA", false, true, {"甲", "乙"}, 12},
        {"NBA夏季联赛", true, false, {"甲", "乙"}, 11},
    };
    int64_t id = 1;
    for (const Case& c : cases) {
        auto row =
            importMatch({{"id", id++},
                         {"cName", c.cName},
                         {"competitors", {team(11, "甲", c.firstIsHome, "2"), team(12, "乙", c.secondIsHome, "1")}}});
        ASSERT_TRUE(row);
        SCOPED_TRACE(c.cName + (c.firstIsHome ? " first home" : c.secondIsHome ? " second home" : " none home"));
        EXPECT_EQ(row->home(), c.home);
        EXPECT_EQ(teamNames(*row), c.order);
        int64_t away = c.home == 11 ? 12 : 11;
        EXPECT_EQ(row->campWithTeamId(c.home), "1");
        EXPECT_EQ(row->campWithTeamId(away), "2");
        EXPECT_EQ(row->campWithTeamId(99), "0");
        EXPECT_EQ(row->score(), json({{"11", "2"}, {"12", "1"}}));
    }
}

// An empty team list keeps the teams of the row; a new pair replaces them
// and the scores and the home team follow the new pair.
TEST_F(MatchEntityTest, TeamsAreReplacedOnlyByANonEmptyList) {
    auto row = importMatch({{"id", 7}, {"competitors", {team(1, "甲", true, "1"), team(2, "乙", false)}}});
    EXPECT_EQ(row->score(), json({{"1", "1"}, {"2", ""}}));
    importMatch({{"id", 7}, {"competitors", json::array()}, {"liveStatus", 1}});
    EXPECT_EQ(teamNames(*row), (std::vector<std::string>{"甲", "乙"}));
    importMatch({{"id", 7}, {"competitors", {team(3, "丙", false, "4"), team(4, "丁", true, "5")}}});
    EXPECT_EQ(teamNames(*row), (std::vector<std::string>{"丁", "丙"}));
    EXPECT_EQ(row->home(), 4);
    EXPECT_EQ(row->score(), json({{"3", "4"}, {"4", "5"}}));
    EXPECT_TRUE(row->containsTeamWithId(3));
    EXPECT_FALSE(row->containsTeamWithId(1));
    EXPECT_EQ(livetest::sqlite("SELECT liveStatus, home FROM Match WHERE programId = 7"), "1|4\n");
}

// A team the server sent without an id is left out of the scores (with a log
// line) instead of being filed under a made-up key.
TEST_F(MatchEntityTest, ATeamWithoutIdIsLeftOutOfTheScores) {
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    auto row = importMatch(
        {{"id", 8},
         {"competitors", {{{"teamName", "无名"}, {"isHome", true}, {"score", "3"}}, team(21, "乙", false, "1")}}});
    logging::Log::removeLogger(logger);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->score(), json({{"21", "1"}}));
    EXPECT_TRUE(logger->contains("without teamId"));
}

// A match with one team reads 0 for the missing side.
TEST_F(MatchEntityTest, OneTeamLeavesTheOtherSideEmpty) {
    auto row = importMatch({{"id", 9}, {"home", 31}, {"competitors", {team(31, "甲", true)}}});
    EXPECT_EQ(teamNames(*row), std::vector<std::string>{"甲"});
    EXPECT_EQ(row->leftTeamId(), 31);
    EXPECT_EQ(row->rightTeamId(), 31);
    EXPECT_TRUE(row->score().is_null());
}

}  // namespace
