#include <gtest/gtest.h>

#include <any>
#include <sstream>
#include <string>
#include <vector>

#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/log/Log.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Live/LiveTestSupport.h"

namespace {

using livetest::episode;
using livetest::importMatch;

void failNextSave() { coredata::Stack::shared().store().failNextSaveForTesting(); }

// The reservation flag, its save and its revert; the reserved list and one
// day's matches of a hall menu.
class MatchReservationsTest : public livetest::LiveStoreTest {
protected:
    // Runs the loop until the completion has run; its value.
    std::optional<bool> await(std::optional<bool>& result) {
        livetest::runUntil([&] { return result.has_value(); });
        return result;
    }
    std::vector<std::string> trace;
    // Records every new value of isSubscribe the row announces.
    void observe(const std::shared_ptr<Match>& match) {
        Match* row = match.get();
        match->addObserver(
            this, "isSubscribe", foundation::KeyValueObservable::New,
            [this, row](const foundation::KeyValueChange&) { trace.push_back(row->isSubscribe() ? "YES" : "NO"); });
    }
};

// A failed save puts the flag back: observers see YES then NO, the
// completion hears NO, the failure is logged, and the store never held the
// reservation.
TEST_F(MatchReservationsTest, AFailedSaveRevertsTheFlagAndCompletesWithNo) {
    auto match = importMatch(episode(1, "20261216", "2000", Match::kNotStarted));
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    observe(match);
    failNextSave();
    std::optional<bool> result;
    Match::subscribeToMatch(match, [&](bool ok) { result = ok; });
    EXPECT_TRUE(match->isSubscribe()) << "the flag changes before the save";
    EXPECT_EQ(await(result), false);
    EXPECT_FALSE(match->isSubscribe());
    EXPECT_EQ(trace, (std::vector<std::string>{"YES", "NO"}));
    EXPECT_TRUE(logger->contains("预约失败 error.code:1001, error.userInfo:"));
    EXPECT_FALSE(logger->contains("取消预约失败"));
    EXPECT_EQ(livetest::sqlite("SELECT IFNULL(isSubscribe, 0) FROM Match WHERE programId = 1"), "0\n");

    // Then a good save, and a second reservation of a reserved match.
    for (int round = 0; round < 2; ++round) {
        result.reset();
        Match::subscribeToMatch(match, [&](bool ok) { result = ok; });
        EXPECT_EQ(await(result), true);
    }
    EXPECT_EQ(livetest::sqlite("SELECT isSubscribe FROM Match WHERE programId = 1"), "1\n");
    EXPECT_EQ(livetest::programIds(Match::subscribedMatch()), std::vector<int64_t>{1});

    // A failed cancellation leaves it reserved; a failed second reservation
    // of a reserved match too: the flag goes back to what it held, never to
    // the opposite of what the call wrote.
    failNextSave();
    result.reset();
    Match::unsubscribeToMatch(match, [&](bool ok) { result = ok; });
    EXPECT_EQ(await(result), false);
    EXPECT_TRUE(match->isSubscribe());
    EXPECT_TRUE(logger->contains("取消预约失败 error.code:1001, error.userInfo:"));
    failNextSave();
    result.reset();
    Match::subscribeToMatch(match, [&](bool ok) { result = ok; });
    EXPECT_EQ(await(result), false);
    EXPECT_TRUE(match->isSubscribe());
    EXPECT_EQ(livetest::sqlite("SELECT isSubscribe FROM Match WHERE programId = 1"), "1\n");
    match->removeObserver(this, "isSubscribe");
    logging::Log::removeLogger(logger);
}

// Clearing a section: one save for all; a failed one reserves all three
// again, logs the error and completes once with NO. An empty list is ignored.
TEST_F(MatchReservationsTest, ClearingRevertsEveryRowOnAFailedSave) {
    std::vector<std::shared_ptr<Match>> matches;
    for (int64_t id : {1, 2, 3}) {
        matches.push_back(importMatch(episode(id, "20261216", "2000", Match::kNotStarted)));
        matches.back()->setIsSubscribe(true);
    }
    // A row that was not reserved stays so when the clear fails.
    auto neverReserved = importMatch(episode(4, "20261216", "2000", Match::kNotStarted));
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);

    int calls = 0;
    Match::emptyMatch({}, [&](bool) { ++calls; });
    failNextSave();
    std::optional<bool> result;
    auto withUnreserved = matches;
    withUnreserved.push_back(neverReserved);
    Match::emptyMatch(withUnreserved, [&](bool ok) {
        ++calls;
        result = ok;
    });
    for (const auto& match : matches) EXPECT_FALSE(match->isSubscribe());
    EXPECT_EQ(await(result), false);
    livetest::runUntil([] { return false; }, 0.1);
    EXPECT_EQ(calls, 1);
    for (const auto& match : matches) EXPECT_TRUE(match->isSubscribe());
    EXPECT_FALSE(neverReserved->isSubscribe());
    EXPECT_TRUE(logger->contains("清空预约失败"));
    logging::Log::removeLogger(logger);

    result.reset();
    Match::emptyMatch(matches, [&](bool ok) { result = ok; });
    EXPECT_EQ(await(result), true);
    EXPECT_TRUE(Match::subscribedMatch().empty());
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Match WHERE isSubscribe = 1"), "0\n");
}

// One day's matches of a competition menu: the sqlite3 shell, asked the
// same question of the same store, gives the same order.
TEST_F(MatchReservationsTest, TheDayFetchOrderMatchesTheSameQueryInSqlite) {
    struct Row {
        int64_t id;
        const char* day;
        const char* hhmm;
        int status;
        const char* cid;
        double timestamp;
    };
    const std::vector<Row> rows = {
        {1, "20261216", "2000", Match::kNotStarted, "1101", 5}, {2, "20261216", "1800", Match::kEnded, "1101", 3},
        {3, "20261216", "2000", Match::kNotStarted, "1101", 1}, {4, "20261216", "1200", Match::kLive, "2202", 2},
        {5, "20261216", "0900", Match::kEnded, "2202", 9},      {6, "20261217", "0100", Match::kNotStarted, "1101", 4},
        {7, "20261216", "0900", Match::kEnded, "1101", 8},      {8, "20261216", "1800", Match::kEnded, "1101", 1},
        {9, "20261216", "1300", Match::kLive, "3303", 7},
    };
    for (const Row& row : rows) {
        auto record = episode(row.id, row.day, row.hhmm, row.status);
        record["cid"] = row.cid;
        importMatch(record)->setValue("timestamp", row.timestamp);
    }
    auto sqliteIds = [](const std::string& cids) {
        std::string query = "SELECT programId FROM Match WHERE matchTime LIKE '20261216%' AND cid IN (" + cids +
                            ") AND liveStatus {} 2 ORDER BY matchTime, timestamp;";
        std::vector<int64_t> ids;
        for (const char* op : {"=", "!="}) {
            std::string q = query;
            q.replace(q.find("{}"), 2, op);
            std::istringstream in(livetest::sqlite(q));
            for (int64_t id; in >> id;) ids.push_back(id);
        }
        return ids;
    };

    auto englishLeague = livetest::menu(0, 1101);
    std::shared_ptr<Match> focus;
    auto day = Match::fetchAllMatchWithMenuItem(englishLeague, livetest::localDate(2026, 12, 16), &focus);
    EXPECT_EQ(livetest::programIds(day), sqliteIds("'1101'"));
    EXPECT_EQ(livetest::programIds(day), (std::vector<int64_t>{7, 8, 2, 3, 1}));
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->programId(), 3) << "the first of the unfinished";

    // A quote in a menu id stays a value: it selects nothing and breaks nothing.
    auto odd = livetest::menu(0, 0);
    odd->setValue("resourceId", std::string("1101' OR '1'='1"));
    EXPECT_TRUE(Match::fetchAllMatchWithMenuItem(odd, livetest::localDate(2026, 12, 16), &focus).empty());
    EXPECT_EQ(focus, nullptr);
}

}  // namespace
