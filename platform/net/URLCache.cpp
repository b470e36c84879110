#include "platform/net/URLCache.h"

namespace net {

URLCache::URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::filesystem::path)
    : diskCapacity_(diskCapacity), responses_(memoryCapacity) {}

URLCache::~URLCache() = default;

namespace {

std::mutex& sharedCacheMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<URLCache>& sharedCacheSlot() {
    static std::shared_ptr<URLCache> cache;
    return cache;
}

}  // namespace

std::shared_ptr<URLCache> URLCache::sharedURLCache() {
    std::lock_guard lock(sharedCacheMutex());
    auto& cache = sharedCacheSlot();
    if (!cache) cache = std::make_shared<URLCache>(4 * 1024 * 1024, 0);
    return cache;
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache) {
    std::lock_guard lock(sharedCacheMutex());
    sharedCacheSlot() = std::move(cache);
}

std::optional<CachedURLResponse> URLCache::cachedResponseForRequest(const HttpRequest& request) {
    return responses_.find(request.url);
}

void URLCache::storeCachedResponse(const CachedURLResponse& response, const HttpRequest& request) {
    responses_.store(request.url, response, sizeOf(request.url, response));
}

void URLCache::removeCachedResponseForRequest(const HttpRequest& request) { responses_.remove(request.url); }

void URLCache::removeAllCachedResponses() { responses_.clear(); }

uint64_t URLCache::sizeOf(const std::string& url, const CachedURLResponse& response) {
    return url.size() + response.data.size();
}

}  // namespace net
