#include "engine/entrance/LogPipeDefault.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/core/common/Log.h"
#include "engine/core/json/Json.h"
#include "engine/core/json/Value.h"

namespace core::entrance {
namespace {

using common::Log;

class LogPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Log::Create());
        Log::Instance()->SetLogType(0);  // keep the console quiet; the hook still runs
        pipe_.Open();
    }
    void TearDown() override {
        pipe_.Close();
        Log::Destroy();
    }

    json::Value Query(int64_t afterId, uint32_t levelMask = 254, const std::string& tags = "",
                      const std::string& filter = "", int limit = 100000) {
        json::Value results;
        int64_t maxAbsTime = 0;
        pipe_.QueryRecords(afterId, 0, levelMask, tags, filter, limit, maxAbsTime, results);
        return results;
    }

    LogPipeDefault pipe_;
};

TEST_F(LogPipeTest, KeepsTheLastThousandMessages) {
    for (int i = 1; i <= 1001; ++i) Log::Instance()->Info("message %d", i);
    json::Value results = Query(0);
    ASSERT_EQ(results.size(), 1000u);
    EXPECT_EQ(results[0]["id"].asInt64(), 1001);
    EXPECT_EQ(results[0]["content"].asString(), "message 1001");
    EXPECT_EQ(results[999]["id"].asInt64(), 2);
    EXPECT_EQ(results[0]["level"].asInt(), 2);
    EXPECT_EQ(results[0]["id"].type(), json::int64Value);
    EXPECT_EQ(results[0]["level"].type(), json::intValue);

    EXPECT_EQ(Query(1000).size(), 1u);  // only what is newer than the id
}

// A full pipe fills its oldest record again: nothing of the old message,
// text or tag, shows through the new one.
TEST_F(LogPipeTest, ARefilledRecordKeepsNothingOfTheOldMessage) {
    pipe_.Append(2, "x", std::string(300, 'o'));
    for (int i = 1; i <= 1000; ++i) Log::Instance()->Info("m%d", i);
    json::Value newest = Query(0, 255, "", "", 1);
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0]["content"].asString(), "m1000");
    EXPECT_EQ(Query(0, 255, "x").size(), 0u);
}

TEST_F(LogPipeTest, SelectsByLevelFilterTagsAndLimit) {
    Log::Instance()->Trace("trace never reaches the pipe");
    Log::Instance()->Info("Channel opened");
    Log::Instance()->Warning("Channel slow");
    Log::Instance()->Error("Storage full");
    pipe_.Append(2, "x", "tagged Channel");

    EXPECT_EQ(Query(0, 255).size(), 4u);
    EXPECT_EQ(Query(0, 8).size(), 1u);
    EXPECT_EQ(Query(0, 254, "", "Channel").size(), 3u);
    EXPECT_EQ(Query(0, 254, "a;b").size(), 0u);  // log records carry the empty tag
    EXPECT_EQ(Query(0, 254, ";").size(), 3u);    // the set of one empty tag
    EXPECT_EQ(Query(0, 254, "x").size(), 1u);
    EXPECT_EQ(Query(0, 254, "", "", 0).size(), 1u);  // the limit is tested after taking

    json::Value results;
    int64_t maxAbsTime = 0;
    pipe_.QueryRecords(0, 0, 254, "", "", 2, maxAbsTime, results);
    EXPECT_EQ(maxAbsTime, results[0]["absTime"].asInt64());
    json::Value none;
    pipe_.QueryRecords(0, maxAbsTime, 254, "", "", 10, maxAbsTime, none);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.type(), json::arrayValue);
}

TEST_F(LogPipeTest, TextGivesTheNewestLinesOldestFirst) {
    for (int i = 1; i <= 5; ++i) Log::Instance()->Info("line %d", i);
    std::string text;
    pipe_.QueryText(0, 254, "", "", 3, text);
    std::regex lines(R"(\[[-0-9: .]{23} - INF\] line 3\r\n\[[-0-9: .]{23} - INF\] line 4\r\n)"
                     R"(\[[-0-9: .]{23} - INF\] line 5\r\n)");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;

    std::string none = "stale";
    pipe_.QueryText(INT64_MAX, 254, "", "", 3, none);
    EXPECT_EQ(none, "");
}

TEST_F(LogPipeTest, ClosingRemovesTheHook) {
    pipe_.Close();
    Log::Instance()->Info("not kept");
    EXPECT_EQ(Query(0).size(), 0u);
    pipe_.Append(4, "", "appended directly");  // a closed pipe still takes records
    EXPECT_EQ(Query(0).size(), 1u);
}

}  // namespace
}  // namespace core::entrance
