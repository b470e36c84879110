// The sports-data entities and the rank-list and line-up interfaces against
// the demo service; the store is read back with the sqlite3 shell.
#include <gtest/gtest.h>

#include "NetworkService/API/WNRankAPI.h"
#include "NetworkService/API/WNSquadsAPI.h"
#include "NetworkService/Model/Competition.h"
#include "NetworkService/Model/Player.h"
#include "NetworkService/Model/Rank.h"
#include "NetworkService/Model/Squads.h"
#include "NetworkService/Model/Team.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/Live/MatchPageTestSupport.h"
#include "tests/support/FreePort.h"

namespace {

struct DataOutcome : RequestCallBackDelegate {
    void requestCallbackSuccess(WNRequest&) override { ++successes; }
    void requestCallbackFailure(WNRequest&) override { ++failures; }
    int successes = 0;
    int failures = 0;
};

class SportsDataTest : public livetest::DemoServiceStoreTest {
protected:
    void TearDown() override {
        for (const char* entity :
             {Competition::kEntityName, Rank::kEntityName, Squads::kEntityName, Player::kEntityName})
            livetest::context().deleteAllMatching(entity, coredata::Predicate::constant(true));
        DemoServiceStoreTest::TearDown();
    }
    // Runs the request to its outcome.
    void run(WNRequest& request, DataOutcome& outcome) {
        int before = outcome.successes + outcome.failures;
        request.start();
        ASSERT_TRUE(livetest::runUntil([&] { return outcome.successes + outcome.failures > before; }));
    }
    // Every host on a loopback port nobody listens on.
    void serviceGoesAway() {
        net::ServiceHosts::shared().setBase("http://127.0.0.1:" + std::to_string(testsupport::freeLoopbackPort()));
    }
    std::shared_ptr<DataOutcome> outcome = std::make_shared<DataOutcome>();
};

TEST_F(SportsDataTest, RankListsAreStoredUnderTheAskedCidAndComeBackOffline) {
    auto request = WNRequest::createRequestWithDelegate<WNRankAPI>(outcome);
    request->cid = "5";
    run(*request, *outcome);
    ASSERT_EQ(outcome->successes, 1);
    auto competitions = request->competitions();
    ASSERT_EQ(competitions.size(), 1u);
    std::vector<std::string> titles;
    for (auto& rank : competitions[0]->rankInfo()) titles.push_back(rank->type());
    EXPECT_EQ(titles, (std::vector<std::string>{"积分榜", "射手榜", "助攻榜"}));
    EXPECT_EQ(livetest::sqlite("SELECT cid, cname FROM Competition"), "5|英超\n");
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Rank"), "3\n");
    auto logged = livetest::loggedRequests(service);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back()[0], "/sms/ipad/v1/competitions/5/toplists");
    EXPECT_EQ(logged.back()[1], (nlohmann::json{{"caller", "1014"}}));

    run(*request, *outcome);
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Competition"), "1\n") << "one competition, found again";
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Rank WHERE competitionInfo IS NOT NULL"), "3\n")
        << "a non-empty toplists replaces the lists";

    serviceGoesAway();
    auto offline = WNRequest::createRequestWithDelegate<WNRankAPI>(outcome);
    offline->cid = "5";
    run(*offline, *outcome);
    EXPECT_EQ(outcome->failures, 1);
    ASSERT_EQ(offline->competitions().size(), 1u);
    EXPECT_EQ(offline->competitions()[0]->cid(), 5);
    EXPECT_EQ(offline->competitions()[0]->rankInfo().size(), 3u);
    offline->cid = "6";
    run(*offline, *outcome);
    EXPECT_TRUE(offline->competitions().empty()) << "another competition has nothing stored";
}

TEST_F(SportsDataTest, LineUpsOfAMatchWithPlayersAndSquarePhotos) {
    auto request = WNRequest::createRequestWithDelegate<WNSquadsAPI>(outcome);
    request->matchId = "60201";
    run(*request, *outcome);
    auto squads = request->squads();
    ASSERT_EQ(squads.size(), 2u);
    EXPECT_EQ(squads[0]->matchKey(), "60201");
    EXPECT_EQ(squads[0]->formation(), "4-4-2");
    ASSERT_EQ(squads[0]->starting().size(), 11u);
    EXPECT_EQ(squads[0]->starting()[0]->playerId(), 90301);
    EXPECT_EQ(squads[0]->substitution().size(), 1u);
    std::string photo = squads[0]->starting()[0]->imageUrl();
    EXPECT_EQ(photo.substr(photo.rfind("/pictures/")), "/pictures/avatars/1/11_100_100.png");
    EXPECT_EQ(livetest::loggedRequests(service).back()[1], (nlohmann::json{{"caller", "1014"}, {"mid", "60201"}}));

    run(*request, *outcome);
    EXPECT_EQ(request->squads().size(), 4u) << "a second start appends";
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Squads WHERE matchKey = '60201'"), "2\n")
        << "the store keeps the latest line-ups only";

    serviceGoesAway();
    auto offline = WNRequest::createRequestWithDelegate<WNSquadsAPI>(outcome);
    offline->matchId = "60201";
    run(*offline, *outcome);
    EXPECT_EQ(offline->squads().size(), 2u) << "the stored line-ups come back";
}

TEST_F(SportsDataTest, TeamsReadTheirSideAndSquareLogo) {
    struct Case {
        nlohmann::json record;
        bool isHome;
        std::string logo;
    };
    const Case cases[] = {
        {{{"teamId", 1}, {"ground", "HOME"}, {"teamlogo", "http://h/p/x.png"}}, true, "http://h/p/x/11_100_100.png"},
        {{{"teamId", 2}, {"ground", "home"}, {"teamlogo", "http://h/p/x/11_100_100.png"}},
         false,
         "http://h/p/x/11_100_100.png"},
        {{{"teamId", 3}, {"ground", "Home"}}, false, ""},
        {{{"teamId", 4}}, false, ""},
    };
    for (const Case& c : cases) {
        auto team = std::dynamic_pointer_cast<Team>(livetest::context().importObject(Team::kEntityName, c.record));
        ASSERT_TRUE(team);
        EXPECT_EQ(team->isHome(), c.isHome) << c.record.dump();
        EXPECT_EQ(team->teamlogo(), c.logo) << c.record.dump();
    }
    auto again = livetest::context().importObject(Team::kEntityName, cases[0].record);
    EXPECT_EQ(std::dynamic_pointer_cast<Team>(again)->teamlogo(), "http://h/p/x/11_100_100.png")
        << "a second import does not add the variant twice";
    EXPECT_EQ(Team::findTeamWithTeamId(1), again);
    EXPECT_FALSE(Team::findTeamWithTeamId(99));
}

}  // namespace
