#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/net/HttpResult.h"
#include "platform/net/URLCache.h"

namespace net {
class HttpSession;
}

// An answer cache that keeps GET bodies as files under <diskPath>/URLCACHE
// for cacheTime seconds, so web content shows again without the network.
// On a miss while the network is reachable it fetches the URL once in the
// background and stores the answer for the next request.
class CustomURLCache : public net::URLCache {
public:
    // Sends a request and calls back (on any thread) with its outcome.
    using Fetch = std::function<void(const net::HttpRequest&, std::function<void(const net::HttpResult&)>)>;
    static constexpr const char* kCacheFolder = "URLCACHE";

    // No path: the Caches folder. cacheTime 0 or less keeps answers for ever.
    CustomURLCache(uint64_t memoryCapacity, uint64_t diskCapacity, std::optional<std::filesystem::path> diskPath,
                   long cacheTime);
    ~CustomURLCache() override;

    std::optional<net::CachedURLResponse> cachedResponseForRequest(const net::HttpRequest& request) override;
    void removeCachedResponseForRequest(const net::HttpRequest& request) override;
    void removeAllCachedResponses() override;

    std::optional<net::CachedURLResponse> dataFromRequest(const net::HttpRequest& request);

    static std::string cacheFolder() { return kCacheFolder; }
    void deleteCacheFolder();
    // Creates the folder when it is missing or not a folder.
    std::filesystem::path cacheFilePath(const std::string& fileName);
    static std::string cacheRequestFileName(const std::string& url);
    static std::string cacheRequestOtherInfoFileName(const std::string& url);

    long cacheTime() const { return cacheTime_; }
    void setCacheTime(long seconds) { cacheTime_ = seconds; }
    const std::filesystem::path& diskPath() const { return diskPath_; }
    // Whether a background fetch of the URL is under way.
    bool isFetching(const std::string& url) const;

    // Seams: how the background fetch is sent, and whether the network is
    // reachable (by default the application delegate's answer).
    void setFetch(Fetch fetch) { fetch_ = std::move(fetch); }
    void setReachability(std::function<bool()> reachable) { reachable_ = std::move(reachable); }

private:
    // What a background fetch needs when it ends, kept alive by the fetch so
    // that a cache released meanwhile is not touched.
    struct FetchState;
    static void fetchEnded(const std::shared_ptr<FetchState>& state, const std::string& url, foundation::Date started,
                           const net::HttpResult& result);
    void removeFiles(const std::string& url);

    long cacheTime_;
    std::filesystem::path diskPath_;
    std::shared_ptr<FetchState> state_;
    Fetch fetch_;
    std::function<bool()> reachable_;
    std::once_flag sessionMade_;
    std::unique_ptr<net::HttpSession> session_;
};
