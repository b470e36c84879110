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
TEST(URLCacheTest, KeepsItsAnswersWithinItsCapacityDroppingTheOldestFirst) {
    net::URLCache cache(1000, 0);
    cache.storeCachedResponse(answerOf(400), requestFor("http://a/"));
    cache.storeCachedResponse(answerOf(400), requestFor("http://b/"));
    cache.storeCachedResponse(answerOf(400), requestFor("http://c/"));
    EXPECT_FALSE(holds(cache, "http://a/"));
    EXPECT_TRUE(holds(cache, "http://b/"));
    EXPECT_TRUE(holds(cache, "http://c/"));

    // Storing a URL again replaces its answer and counts only the new one.
    for (int i = 0; i < 5; ++i) cache.storeCachedResponse(answerOf(400), requestFor("http://c/"));
    EXPECT_TRUE(holds(cache, "http://b/"));

    // An answer larger than the whole cache is not kept and drops nothing.
    cache.storeCachedResponse(answerOf(2000), requestFor("http://big/"));
    EXPECT_FALSE(holds(cache, "http://big/"));
    EXPECT_TRUE(holds(cache, "http://b/"));

    cache.removeCachedResponseForRequest(requestFor("http://b/"));
    cache.storeCachedResponse(answerOf(500), requestFor("http://d/"));
    EXPECT_TRUE(holds(cache, "http://c/"));
    EXPECT_TRUE(holds(cache, "http://d/"));
}
