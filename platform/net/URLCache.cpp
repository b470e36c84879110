#include "platform/net/URLCache.h"

namespace net {

URLCache::URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::filesystem::path)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity) {}

URLCache::~URLCache() = default;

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
