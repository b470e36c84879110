#include "platform/net/URLCache.h"

namespace net {

URLCache::URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::filesystem::path)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity) {}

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
    std::lock_guard lock(mutex_);
    auto found = responses_.find(request.url);
    if (found == responses_.end()) return std::nullopt;
    return found->second;
}

void URLCache::storeCachedResponse(const CachedURLResponse& response, const HttpRequest& request) {
    if (response.data.size() > memoryCapacity_) return;
    std::lock_guard lock(mutex_);
    responses_[request.url] = response;
}

void URLCache::removeCachedResponseForRequest(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    responses_.erase(request.url);
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mutex_);
    responses_.clear();
}

}  // namespace net
