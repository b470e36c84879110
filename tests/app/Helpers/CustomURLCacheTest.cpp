#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "Classes/Helpers/CustomURLCache.h"
#include "platform/foundation/Clock.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

namespace {

using foundation::Clock;
using nettest::LoopbackHttpServer;

class CustomURLCacheTest : public testing::Test {
protected:
    void SetUp() override { apptest::resetAppState(); }
    void TearDown() override { apptest::resetAppState(); }

    net::HttpRequest get(const std::string& url) {
        net::HttpRequest request;
        request.url = url;
        return request;
    }
    // Runs the shell command and returns what it printed, without the line end.
    static std::string shell(const std::string& command) {
        std::string output;
        EXPECT_EQ(testsupport::runCommand(command, &output), 0) << command;
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }
    testsupport::TempDir dir;
};

// Fetches answered by the test: each call waits in `pending` until finished.
struct ScriptedFetches {
    std::mutex mutex;
    std::vector<std::function<void(const net::HttpResult&)>> pending;
    CustomURLCache::Fetch fetch() {
        return [this](const net::HttpRequest&, std::function<void(const net::HttpResult&)> done) {
            std::lock_guard lock(mutex);
            pending.push_back(std::move(done));
        };
    }
    size_t started() {
        std::lock_guard lock(mutex);
        return pending.size();
    }
    void finish(size_t index, const net::HttpResult& result) {
        std::function<void(const net::HttpResult&)> done;
        {
            std::lock_guard lock(mutex);
            done = pending.at(index);
        }
        std::thread(done, result).join();  // as a completion queue's thread would
    }
};

net::HttpResult answer(std::string body) {
    net::HttpResult result;
    result.response.statusCode = 200;
    result.response.headers.set("Content-Type", "text/html; charset=utf-8");
    result.response.body = std::move(body);
    return result;
}

TEST_F(CustomURLCacheTest, StoresTheBackgroundFetchAsFilesOtherToolsRead) {
    Clock::useVirtual();
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply{200, "text/html; charset=utf-8", "<p>今天</p>"};
    });
    CustomURLCache cache(0, 0, dir.path(), 60);
    bool online = true;
    cache.setReachability([&] { return online; });
    const auto url = server.url("/page?id=7");

    EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
    ASSERT_TRUE(testsupport::runMainUntil([&] { return !cache.isFetching(url); }, 10));
    auto folder = dir.path() / "URLCACHE";
    auto body = folder / shell("printf %s '" + url + "' | md5sum | cut -d' ' -f1");
    auto info = folder / shell("printf %s '" + url + "-otherInfo' | md5sum | cut -d' ' -f1");
    ASSERT_TRUE(std::filesystem::exists(body));
    EXPECT_EQ(testsupport::readFile(body), "<p>今天</p>");
    auto read = shell(
        "python3 -c 'import plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
        "print(d[\"MIMEType\"], d[\"textEncodingName\"], int(float(d[\"time\"])))' " +
        info.string());
    EXPECT_EQ(read,
              "text/html utf-8 " + std::to_string(static_cast<long long>(foundation::Date::now().secondsSince1970)));

    auto cached = cache.cachedResponseForRequest(get(url));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->data, "<p>今天</p>");
    EXPECT_EQ(cached->mimeType, "text/html");
    EXPECT_EQ(cached->expectedContentLength, static_cast<int64_t>(cached->data.size()));

    // 61 s later the answer is past its 60 s: deleted, and offline nothing comes back.
    Clock::advanceVirtual(Clock::fromSeconds(61));
    online = false;
    EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
    EXPECT_FALSE(std::filesystem::exists(body));
    EXPECT_FALSE(std::filesystem::exists(info));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(CustomURLCacheTest, ExpiryFollowsCacheTime) {
    Clock::useVirtual();
    ScriptedFetches fetches;
    CustomURLCache cache(0, 0, dir.path(), 0);
    cache.setReachability([] { return true; });
    cache.setFetch(fetches.fetch());
    const std::string url = "http://127.0.0.1:9/a";
    // Stored times are whole seconds, so an age of 59 s is within 60 s
    // whatever the fraction of the second the answer came in.
    struct Case {
        long cacheTime;
        double age;
        bool kept;
    };
    const Case cases[] = {{0, 86400 * 400, true}, {-1, 10, true}, {60, 59, true}, {60, 61, false}};
    for (const auto& c : cases) {
        cache.removeAllCachedResponses();
        cache.setCacheTime(c.cacheTime);
        const size_t fetch = fetches.started();
        EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
        fetches.finish(fetch, answer("A"));
        Clock::advanceVirtual(Clock::fromSeconds(c.age));
        EXPECT_EQ(cache.cachedResponseForRequest(get(url)).has_value(), c.kept) << c.cacheTime << " " << c.age;
    }
}

TEST_F(CustomURLCacheTest, OneFetchAtATimeAndAFailedFetchIsTriedAgain) {
    ScriptedFetches fetches;
    CustomURLCache cache(0, 0, dir.path(), 60);
    cache.setReachability([] { return true; });
    cache.setFetch(fetches.fetch());
    const std::string url = "http://127.0.0.1:9/b";
    EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
    EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
    EXPECT_EQ(fetches.started(), 1u);

    net::HttpResult failed;
    failed.error = net::Error{net::kURLErrorDomain, -1004, {}};
    fetches.finish(0, failed);
    EXPECT_FALSE(cache.isFetching(url));
    EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
    ASSERT_EQ(fetches.started(), 2u);
    fetches.finish(1, answer(""));  // an answer without a body stores nothing
    EXPECT_FALSE(cache.cachedResponseForRequest(get(url)));
    ASSERT_EQ(fetches.started(), 3u);
    fetches.finish(2, answer("B"));
    auto cached = cache.cachedResponseForRequest(get(url));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->data, "B");
}

TEST_F(CustomURLCacheTest, OtherMethodsUseThePlainCacheAndRemovalDeletesFiles) {
    ScriptedFetches fetches;
    CustomURLCache cache(1 << 20, 0, dir.path(), 60);
    cache.setReachability([] { return true; });
    cache.setFetch(fetches.fetch());
    auto post = get("http://127.0.0.1:9/c");
    post.method = "POST";
    EXPECT_FALSE(cache.cachedResponseForRequest(post));
    cache.storeCachedResponse(net::CachedURLResponse{post.url, "text/plain", 1, "", "x"}, post);
    EXPECT_EQ(cache.cachedResponseForRequest(post)->data, "x");
    EXPECT_EQ(fetches.started(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "URLCACHE"));

    auto page = get("http://127.0.0.1:9/d");
    cache.cachedResponseForRequest(page);
    fetches.finish(0, answer("D"));
    ASSERT_TRUE(cache.cachedResponseForRequest(page));
    cache.removeCachedResponseForRequest(page);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "URLCACHE"));
    cache.removeAllCachedResponses();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "URLCACHE"));
    EXPECT_FALSE(cache.cachedResponseForRequest(post));
}

TEST_F(CustomURLCacheTest, LoadingThreadsAndCompletionsShareTheTableSafely) {
    CustomURLCache cache(0, 0, dir.path(), 0);
    cache.setReachability([] { return true; });
    std::atomic<int> fetched{0};
    cache.setFetch([&](const net::HttpRequest& request, std::function<void(const net::HttpResult&)> done) {
        ++fetched;
        std::thread([done, body = request.url] { done(answer(body)); }).detach();
    });
    std::vector<std::thread> loaders;
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                cache.cachedResponseForRequest(get("http://127.0.0.1:9/p" + std::to_string(i % 8)));
        });
    for (auto& loader : loaders) loader.join();
    ASSERT_TRUE(testsupport::runMainUntil([&] {
        for (int i = 0; i < 8; ++i)
            if (cache.isFetching("http://127.0.0.1:9/p" + std::to_string(i))) return false;
        return true;
    }));
    for (int i = 0; i < 8; ++i) {
        auto url = "http://127.0.0.1:9/p" + std::to_string(i);
        auto cached = cache.cachedResponseForRequest(get(url));
        ASSERT_TRUE(cached) << url;
        EXPECT_EQ(cached->data, url);
    }
}

}  // namespace
