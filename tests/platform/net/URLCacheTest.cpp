#include "platform/net/URLCache.h"

#include <gtest/gtest.h>

namespace {

net::HttpRequest requestFor(const std::string& url) {
    net::HttpRequest request;
    request.url = url;
    return request;
}

net::CachedURLResponse answerOf(size_t bytes) {
    net::CachedURLResponse response;
    response.data.assign(bytes, 'x');
    return response;
}

bool holds(net::URLCache& cache, const std::string& url) {
    return cache.cachedResponseForRequest(requestFor(url)).has_value();
}

}  // namespace

// Every page a web view shows is stored; without a bound over all of them a
// long reading session would keep every page it ever opened.
TEST(URLCacheTest, KeepsItsAnswersWithinItsCapacityDroppingTheLeastRecentlyUsed) {
    net::URLCache cache(1000, 0);
    cache.storeCachedResponse(answerOf(400), requestFor("http://a/"));
    cache.storeCachedResponse(answerOf(400), requestFor("http://b/"));
    EXPECT_TRUE(holds(cache, "http://a/"));  // a is now the most recent
    cache.storeCachedResponse(answerOf(400), requestFor("http://c/"));
    EXPECT_FALSE(holds(cache, "http://b/"));
    EXPECT_TRUE(holds(cache, "http://a/"));
    EXPECT_TRUE(holds(cache, "http://c/"));

    // Storing a URL again replaces its answer and counts only the new one.
    for (int i = 0; i < 5; ++i) cache.storeCachedResponse(answerOf(400), requestFor("http://c/"));
    EXPECT_TRUE(holds(cache, "http://a/"));

    // An answer larger than the whole cache is not kept and drops no other.
    cache.storeCachedResponse(answerOf(2000), requestFor("http://big/"));
    EXPECT_FALSE(holds(cache, "http://big/"));
    EXPECT_TRUE(holds(cache, "http://a/"));

    cache.removeCachedResponseForRequest(requestFor("http://a/"));
    cache.storeCachedResponse(answerOf(500), requestFor("http://d/"));
    EXPECT_TRUE(holds(cache, "http://c/"));
    EXPECT_TRUE(holds(cache, "http://d/"));
}

// A fresh answer too large to keep makes the older one stale: serving it
// would show a page the server has since changed.
TEST(URLCacheTest, AFreshAnswerTooLargeToKeepDropsTheOldOne) {
    net::URLCache cache(1000, 0);
    cache.storeCachedResponse(answerOf(400), requestFor("http://a/"));
    cache.storeCachedResponse(answerOf(400), requestFor("http://b/"));
    cache.storeCachedResponse(answerOf(2000), requestFor("http://a/"));
    EXPECT_FALSE(holds(cache, "http://a/"));
    EXPECT_TRUE(holds(cache, "http://b/"));
    // The room it held is free again: two more answers fit beside b.
    cache.storeCachedResponse(answerOf(250), requestFor("http://c/"));
    cache.storeCachedResponse(answerOf(250), requestFor("http://d/"));
    for (const char* kept : {"http://b/", "http://c/", "http://d/"}) EXPECT_TRUE(holds(cache, kept)) << kept;
}
