#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNNewsAPI.h"
#include "NetworkService/Model/News.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/Stack.h"
#include "platform/net/ServiceHosts.h"
#include "tests/app/Menu/MenuTestSupport.h"
#include "tests/app/News/NewsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

class WNNewsAPITest : public newstest::NewsStoreTest {
protected:
    std::shared_ptr<WNNewsAPI> api(unsigned kind, const std::string& subject) {
        auto request = WNRequest::createRequestWithDelegate<WNNewsAPI>(recorder);
        request->setRequestType(kind);
        request->setNewsId(subject);
        return request;
    }
    void wait(int before) {
        ASSERT_TRUE(livetest::runUntil([&] { return recorder->calls() > before; }));
    }
    json loggedRequests() { return livetest::loggedRequests(service); }

    std::shared_ptr<livetest::Recorder> recorder = std::make_shared<livetest::Recorder>();
};

TEST_F(WNNewsAPITest, MatchNewsPageDropsTheRepeatAndStoresItsListKey) {
    auto request = api(WNNewsAPI::kMenuNews, "9201");
    request->start();
    wait(0);
    ASSERT_EQ(recorder->successes, 1);
    json fixture = newstest::fixtureArticles("news-9201.json");
    std::vector<int64_t> expected;
    for (const auto& article : fixture)
        if (std::find(expected.begin(), expected.end(), article["id"].get<int64_t>()) == expected.end())
            expected.push_back(article["id"].get<int64_t>());
    ASSERT_EQ(fixture.size(), 20u);
    EXPECT_EQ(expected.size(), 19u);
    EXPECT_EQ(newstest::newsIds(request->news()), expected);
    // Article 7003 comes third and again twelfth: the third entry stands
    // there with its own words, and the store keeps them too.
    auto third = request->news().at(2);
    ASSERT_EQ(third->newsId(), 7003);
    EXPECT_EQ(third->name(), fixture[2]["name"].get<std::string>());
    EXPECT_EQ(third->newsType(), 1);
    EXPECT_EQ(livetest::sqlite("SELECT name FROM News WHERE newsId = 7003"),
              fixture[2]["name"].get<std::string>() + "\n");

    json logged = loggedRequests();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back()[0], "/sms/ipad/v1/news");
    EXPECT_EQ(logged.back()[1], (json{{"caller", "1014"}, {"relatedId", "9201"}, {"type", "0,1,2"}}));
    std::ifstream log(service.requestLog());
    std::string last, line;
    while (std::getline(log, line)) last = line;
    EXPECT_NE(json::parse(last)["headers"].value("device_info", json::parse(last)["headers"].value("DEVICE_INFO", "")),
              "");

    std::string stored = livetest::sqlite("SELECT DISTINCT menuId FROM News WHERE newsId IN (5001, 7003, 7020)");
    EXPECT_EQ(stored, "9201\n");
}

// An id sent as text is the same article as that id sent as a number: its
// later copy is dropped before the import, so it cannot write its words over
// the first one's row.
TEST_F(WNNewsAPITest, AnIdSentAsTextRepeatsThatIdAsANumber) {
    auto request = api(WNNewsAPI::kMenuNews, "9201");
    request->parseModel({{"code", 200},
                         {"data",
                          {{"entries",
                            {{{"id", 7003}, {"name", "第3条新闻"}},
                             {{"id", "7004"}, {"name", "第4条新闻"}},
                             {{"id", "7003"}, {"name", "第12条新闻"}},
                             {{"id", " 7004 "}, {"name", "第13条新闻"}},
                             {{"id", 7004.0}, {"name", "第14条新闻"}}}}}}});
    ASSERT_EQ(newstest::newsIds(request->news()), (std::vector<int64_t>{7003, 7004}));
    EXPECT_EQ(request->news()[0]->name(), "第3条新闻");
    EXPECT_EQ(request->news()[1]->name(), "第4条新闻");
}

TEST_F(WNNewsAPITest, NextPageAppendsOnlyNewArticlesAndRefreshStartsAnew) {
    auto request = api(WNNewsAPI::kMenuNews, "9201");
    request->start();
    wait(0);
    request->load();
    wait(1);
    auto rows = request->news();
    ASSERT_EQ(rows.size(), 19u + 5u);
    EXPECT_EQ(rows[19]->newsId(), 7101);
    request->refresh();
    wait(2);
    EXPECT_EQ(request->news().size(), 19u);
}

TEST_F(WNNewsAPITest, OfflineListsServeTheNewestStoredRowsOfTheirKey) {
    for (int i = 0; i < 25; ++i)
        newstest::importNews({{"id", 9000 + i}, {"createTime", "201602" + std::to_string(10 + i) + "120000"}}, "77");
    newstest::importNews({{"id", 9999}, {"createTime", "20991231000000"}}, "other");
    auto sameId = livetest::context().insertNew<News>(News::kEntityName);
    sameId->setValue("newsId", 4242);
    auto second = livetest::context().insertNew<News>(News::kEntityName);
    second->setValue("newsId", 4242);
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
    menutest::ScriptedHost down;  // answers 503 without a reply body

    auto list = api(WNNewsAPI::kMenuNews, "77");
    list->start();
    wait(0);
    std::vector<int64_t> newest;
    for (int i = 24; i >= 5; --i) newest.push_back(9000 + i);
    EXPECT_EQ(newstest::newsIds(list->news()), newest);

    auto detail = api(WNNewsAPI::kDetail, "4242");
    detail->start();
    wait(1);
    EXPECT_EQ(newstest::newsIds(detail->news()), (std::vector<int64_t>{4242, 4242}));
    auto missing = api(WNNewsAPI::kDetail, "4343");
    missing->start();
    wait(2);
    EXPECT_TRUE(missing->news().empty());
    EXPECT_EQ(recorder->failures, 3);
}

// A failed next page of a paged kind asks for the same page again; the
// album list never rolls its page back, so it moves on.
TEST_F(WNNewsAPITest, FailedLoadRollsBackOnlyPagedKinds) {
    menutest::ScriptedHost down;
    struct Case {
        unsigned kind;
        std::string next;
    };
    for (const Case& c : {Case{WNNewsAPI::kRecommend, "2"}, Case{WNNewsAPI::kAlbumList, "3"}}) {
        SCOPED_TRACE(c.kind);
        auto request = api(c.kind, "");
        int before = recorder->calls();
        request->load();
        wait(before);
        request->load();
        wait(before + 1);
        auto asked = down.requests();
        ASSERT_GE(asked.size(), 2u);
        EXPECT_NE(asked.back().target.find("page=" + c.next), std::string::npos) << asked.back().target;
        EXPECT_EQ(asked.back().target.find("caller=1014") == std::string::npos, false);
        down.answer({menutest::ScriptedHost::failure()});
    }
}

TEST_F(WNNewsAPITest, EveryKindAsksForItsPath) {
    struct Case {
        unsigned kind;
        const char* path;
        const char* menuKey;
    };
    for (const Case& c : {Case{1, "/sms/ipad/v1/recommends", "NewsRecommend"}, Case{2, "/sms/ipad/v1/news", "55"},
                          Case{3, "/sms/ipad/v1/news/focus", "NewsFocus"}, Case{4, "/sms/ipad/v1/news", "55"},
                          Case{5, "/sms/ipad/v1/news/55/related", "55"}, Case{6, "/sms/ipad/v1/news/detail/55", "55"},
                          Case{7, "/sms/ipad/v1/news?relatedId=100126008", "isAlbumList"},
                          Case{8, "/sms/ipad/v1/news/detail/55", "55"}, Case{9, "", "Defaults"}}) {
        auto request = api(c.kind, "55");
        EXPECT_EQ(request->requestUrl(), c.path) << c.kind;
        request->requestArgument();
        EXPECT_EQ(request->menuKey, c.menuKey) << c.kind;
    }
}

TEST_F(WNNewsAPITest, RelatedListAndDetailComeFromTheirReplies) {
    auto related = api(WNNewsAPI::kRelated, "5001");
    related->start();
    wait(0);
    EXPECT_EQ(related->news().size(), 4u);
    auto detail = api(WNNewsAPI::kDetail, "5001");
    detail->start();
    wait(1);
    ASSERT_EQ(detail->news().size(), 1u);
    EXPECT_EQ(detail->news()[0]->name(), "主队主场力克客队 锁定小组第一");
}

class NewsFavouriteTest : public newstest::NewsStoreTest {};

// A failed save gives each row back the flag it had: a favourite saved
// again stays a favourite, and its kind stays as set.
TEST_F(NewsFavouriteTest, FailedSavePutsBackThePreviousFlag) {
    auto news = newstest::importNews({{"id", 1}});
    bool answered = false, result = true;
    News::subscribeToNews(news, News::kCollectAlbum, [&](bool ok) { answered = true, result = ok; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(newstest::newsIds(News::subscribedAlbums()), std::vector<int64_t>{1});

    coredata::Stack::shared().store().failNextSaveForTesting();
    answered = false;
    News::subscribeToNews(news, News::kCollectNews, [&](bool ok) { answered = true, result = ok; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(news->isCollected());
    EXPECT_EQ(newstest::newsIds(News::subscribedNews()), std::vector<int64_t>{1});

    coredata::Stack::shared().store().failNextSaveForTesting();
    answered = false;
    News::unsubscribeToNews(news, [&](bool ok) { answered = true, result = ok; });
    ASSERT_TRUE(livetest::runUntil([&] { return answered; }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(news->isCollected());

    int calls = 0;
    News::emptyNews({}, [&](bool) { ++calls; });
    News::subscribeToNews(nullptr, 0, [&](bool) { ++calls; });
    livetest::runUntil([] { return false; }, 0.2);
    EXPECT_EQ(calls, 0);
}

}  // namespace
