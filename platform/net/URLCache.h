#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/ByteBoundedCache.h"
#include "platform/net/HttpRequest.h"

namespace net {

// What a cache hands back for a request: the answer's description and its body.
struct CachedURLResponse {
    std::string url;
    std::string mimeType;
    int64_t expectedContentLength = -1;
    std::string textEncodingName;
    std::string data;
};

// The plain answer cache: keeps answers in memory by URL, at most
// memoryCapacity bytes of bodies and URLs in all; storing past that drops
// the answers used least recently first, and an answer larger than the
// whole cache drops the URL's older one rather than keep serving it. Safe to
// use from several threads.
class URLCache {
public:
    URLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::filesystem::path diskPath = {});
    virtual ~URLCache();

    // The process's cache, which web views consult; an in-memory one of
    // 4 MB unless another was set. Safe to call from several threads.
    static std::shared_ptr<URLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);

    uint64_t memoryCapacity() const { return responses_.capacity(); }
    uint64_t diskCapacity() const { return diskCapacity_; }

    virtual std::optional<CachedURLResponse> cachedResponseForRequest(const HttpRequest& request);
    virtual void storeCachedResponse(const CachedURLResponse& response, const HttpRequest& request);
    virtual void removeCachedResponseForRequest(const HttpRequest& request);
    virtual void removeAllCachedResponses();

private:
    static uint64_t sizeOf(const std::string& url, const CachedURLResponse& response);

    uint64_t diskCapacity_;
    foundation::ByteBoundedCache<CachedURLResponse> responses_;
};

}  // namespace net
