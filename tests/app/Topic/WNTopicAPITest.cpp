#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNTopicAPI.h"
#include "NetworkService/API/WNVideoAPI.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/log/Log.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/app/Topic/TopicTestSupport.h"

namespace {

using nlohmann::json;

class WNTopicAPITest : public topictest::TopicStoreTest {
protected:
    template <class T = WNTopicAPI>
    std::shared_ptr<T> api() {
        return WNRequest::createRequestWithDelegate<T>(recorder);
    }
    void wait(int before) {
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    std::string lastHeaderOfLog(const std::string& name) {
        std::ifstream log(service.requestLog());
        std::string last, line;
        while (std::getline(log, line)) last = line;
        return json::parse(last)["headers"].value(name, "");
    }

    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

TEST_F(WNTopicAPITest, ListPagesAppendOnlyNewTopicsAndRefreshStartsAnew) {
    auto request = api();
    request->start();
    wait(0);
    EXPECT_EQ(topictest::programIds(request->topics()), (std::vector<int64_t>{2101, 2102, 2103}));
    request->load();
    wait(1);
    EXPECT_EQ(topictest::programIds(request->topics()), (std::vector<int64_t>{2101, 2102, 2103, 2104}));
    EXPECT_EQ(recorder->successes, 2);

    json logged = livetest::loggedRequests(service);
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(logged[logged.size() - 2][0], "/sms/ipad/v1/topics/");
    EXPECT_EQ(logged[logged.size() - 2][1], (json{{"caller", "1014"}}));
    EXPECT_EQ(logged.back()[1], (json{{"caller", "1014"}, {"page", "2"}}));
    EXPECT_NE(lastHeaderOfLog("device_info") + lastHeaderOfLog("DEVICE_INFO"), "");

    // The topics keep their videos in service order, in the store too.
    auto first = request->topics().front();
    EXPECT_EQ(topictest::videoIds(first->videos()), (std::vector<int64_t>{30410, 30411, 30412, 30413, 30414}));
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    EXPECT_EQ(livetest::sqlite("SELECT COUNT(*) FROM Topic"), "4\n");

    request->refresh();
    wait(2);
    EXPECT_EQ(topictest::programIds(request->topics()), (std::vector<int64_t>{2101, 2102, 2103}));
}

TEST_F(WNTopicAPITest, DetailAndVideosOfOneTopic) {
    auto detail = api();
    detail->setTopicId("2102");
    EXPECT_EQ(detail->requestUrl(), "/sms/ipad/v1/topics/2102");
    detail->start();
    wait(0);
    ASSERT_EQ(detail->details().size(), 1u);
    EXPECT_EQ(detail->details()[0]->title(), "专题 2");
    EXPECT_EQ(detail->details()[0]->videos().size(), 2u);
    EXPECT_FALSE(detail->isPaging);

    auto videos = api<WNVideoAPI>();
    videos->setProgramId("2101");
    EXPECT_EQ(videos->requestUrl(), "/sms/ipad/v1/topics/2101/videos");
    videos->refresh();
    wait(1);
    EXPECT_EQ(videos->videos().size(), 5u);
    EXPECT_TRUE(videos->isPaging);
    EXPECT_EQ(videos->videos()[1]->thumbnailUrl().find("http://"), 0u);
}

TEST_F(WNTopicAPITest, OfflineServesTheNewestStoredTopicsOrTheStoredDetail) {
    for (int i = 0; i < 25; ++i)
        topictest::importTopic({{"id", 500 + i}, {"createTime", "201602" + std::to_string(10 + i) + "120000"}});
    auto stored = livetest::context().importObject(TopicDetail::kEntityName, {{"id", 77}, {"title", "存着的"}});
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    // The sqlite3 client reads the same newest twenty.
    std::string newestBySqlite = livetest::sqlite("SELECT programId FROM Topic ORDER BY createTime DESC LIMIT 20");
    menutest::ScriptedHost down;  // answers 503 without a reply body

    auto list = api();
    list->start();
    wait(0);
    std::string listed;
    for (auto id : topictest::programIds(list->topics())) listed += std::to_string(id) + "\n";
    EXPECT_EQ(list->topics().size(), 20u);
    EXPECT_EQ(listed, newestBySqlite);
    EXPECT_EQ(list->topics().front()->programId(), 524);

    auto detail = api();
    detail->setTopicId("77");
    detail->start();
    wait(1);
    ASSERT_EQ(detail->details().size(), 1u);
    EXPECT_EQ(detail->details()[0], stored);
    auto missing = api();
    missing->setTopicId("78");
    missing->start();
    wait(2);
    EXPECT_TRUE(missing->details().empty());
    EXPECT_EQ(recorder->failures, 3);

    // A failed next page leaves the rows shown as they were.
    list->load();
    wait(3);
    EXPECT_EQ(list->topics().size(), 20u);
}

class TopicFavouriteTest : public topictest::TopicStoreTest {};

TEST_F(TopicFavouriteTest, CollectSavesAndAFailedSaveSaysNoWithItsReason) {
    auto topic = topictest::importTopic({{"id", 1}});
    bool answered = false, result = false;
    Topic::subscribeToTopic(topic, [&](bool ok) { answered = true, result = ok; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    EXPECT_TRUE(result);
    EXPECT_EQ(topictest::programIds(Topic::subscribedTopics()), std::vector<int64_t>{1});
    EXPECT_EQ(livetest::sqlite("SELECT isCollected FROM Topic WHERE programId = 1"), "1\n");

    answered = false;
    Topic::unsubscribeToTopic(topic, [&](bool) { answered = true; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    EXPECT_TRUE(Topic::subscribedTopics().empty());

    auto logger = std::make_shared<apptest::CapturingLogger>();
    logging::Log::addLogger(logger);
    coredata::Stack::shared().store().failNextSaveForTesting();
    answered = false;
    result = true;
    Topic::subscribeToTopic(topic, [&](bool ok) { answered = true, result = ok; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    logging::Log::removeLogger(logger);
    EXPECT_FALSE(result);
    EXPECT_FALSE(topic->isCollected());
    EXPECT_TRUE(logger->contains("收藏专题 error.code:"));

    int calls = 0;
    TopicDetail::emptyTopic({}, [&](bool) { ++calls; });
    Topic::subscribeToTopic(nullptr, [&](bool) { ++calls; });
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(calls, 0);
}

}  // namespace
