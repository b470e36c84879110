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
    return found->second.response;
}

void URLCache::storeCachedResponse(const CachedURLResponse& response, const HttpRequest& request) {
    const uint64_t size = sizeOf(request.url, response);
    if (size > memoryCapacity_) return;
    std::lock_guard lock(mutex_);
    if (auto old = responses_.find(request.url); old != responses_.end()) eraseLocked(old);
    while (heldBytes_ + size > memoryCapacity_) eraseLocked(responses_.find(oldestFirst_.front()));
    auto age = oldestFirst_.insert(oldestFirst_.end(), request.url);
    responses_.emplace(request.url, Entry{response, age});
    heldBytes_ += size;
}

void URLCache::removeCachedResponseForRequest(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    if (auto found = responses_.find(request.url); found != responses_.end()) eraseLocked(found);
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mutex_);
    responses_.clear();
    oldestFirst_.clear();
    heldBytes_ = 0;
}

uint64_t URLCache::sizeOf(const std::string& url, const CachedURLResponse& response) {
    return url.size() + response.data.size();
}

void URLCache::eraseLocked(std::map<std::string, Entry>::iterator entry) {
    heldBytes_ -= sizeOf(entry->first, entry->second.response);
    oldestFirst_.erase(entry->second.age);
    responses_.erase(entry);
}

}  // namespace net
