#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "engine/platform/RvnPortSource.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponseSerializer.h"
#include "platform/net/HttpResult.h"

// The application's face of the media engine. It starts the engine through
// the C entry points, forwards the system proxy and network changes, builds
// the local HTTP API's URLs and asks the local server synchronously. Every
// method runs on the caller's thread; the synchronous requests block it, so
// they must never run on the engine thread.
//
// The start state is one per process and shared by all wrappers. Releasing a
// wrapper stops the engine only when no other started wrapper is alive;
// stop() always stops it, first ending every request that waits for the
// local server (it fails as cancelled, as a request to a stopped engine
// fails).
class RvnService {
public:
    // Starts the engine with the caller's start-up text ("key=value&...").
    explicit RvnService(const std::string& params);
    ~RvnService();
    RvnService(const RvnService&) = delete;
    RvnService& operator=(const RvnService&) = delete;

    void stop();
    int port() const { return currentPort(); }
    // The engine's local port as every wrapper sees it: 0 before a start.
    static int currentPort();
    static RvnPortSource portSource() { return &RvnService::currentPort; }
    bool ready() const;
    int activate();
    // status: 0 not reachable, 1 mobile network, 2 Wi-Fi.
    void setNetworkType(int status);
    void setSystemProxySettings();
    bool syncHttpRequest(const std::string& url);
    // Sends a request to the local server and waits for its answer on the
    // calling thread, as every synchronous request of the wrapper does.
    static net::HttpResult askLocalServer(const net::HttpRequest& request,
                                          const net::HttpResponseSerializer& serializer);

    int versionNumber() const;
    std::string versionString() const;
    static std::string sdkVersion() { return "0.9.79"; }

    // A pretty-printed JSON object {"errCode": ..., "playUrl": local URL}.
    std::string playUrlSync(const std::string& playUrl);
    std::string playUrlSync2(const std::string& playUrl, const std::string& other);
    std::string playUrl(const std::string& playUrl) const;
    std::string playUrl2(const std::string& playUrl, const std::string& other) const;
    std::string stopUrl(const std::string& playUrl) const;
    std::string pauseUrl(const std::string& playUrl) const;
    std::string resumeUrl(const std::string& playUrl) const;
    std::string statePlayUrl(const std::string& playUrl) const;
    bool stopPlay(const std::string& playUrl);
    bool pausePlay(const std::string& playUrl);
    bool resumePlay(const std::string& playUrl);
    std::string supportUrl(const std::string& contact) const;
    std::optional<std::string> supportNumber(const std::string& contact);
    std::optional<std::string> localPlayUrlWithFile(const std::optional<std::string>& path) const;
    // ext: "m3u8" when absent; g3url's query is carried over with its key and
    // stream_id parameters renamed so they cannot override the cache key.
    std::string cacheUrlWithData(const std::string& data, const std::optional<std::string>& ext,
                                 const std::string& g3url, const std::string& other);

    void setChannelSeekPosition(const std::string& playUrl, double seconds);
    // Always writes the raw segment: trunMp4 has no effect.
    int getChannelSegmentData(const std::string& playUrl, const std::string& path, bool trunMp4, double requireTime,
                              int32_t* width, int32_t* height, int32_t* errorCode, double* offsetTime, double* duration,
                              int32_t* size);

    int writeLogTrace(const std::string& text);
    int writeLogInfo(const std::string& text);
    int writeLogWarining(const std::string& text);
    int writeLogError(const std::string& text);

    bool stateUrlExists(const std::string& playUrl) const;
    int stateTotalDuration(const std::string& playUrl) const;
    int stateDownloadedDuration(const std::string& playUrl) const;
    int stateUrgentReceiveSpeed(const std::string& playUrl) const;
    int stateLastReceiveSpeed(const std::string& playUrl) const;
    double stateDownloadedPercent(const std::string& playUrl) const;

    // The engine's proxy URL for the environment's HTTP proxy (http_proxy,
    // else https_proxy), or "" when none. Carries the credentials in Base64.
    static std::string systemProxyUrl();
    // The same URL with user name and password replaced by "***", for logs.
    static std::string maskedSystemProxyUrl();

    // Seconds a synchronous request may wait for the local server.
    static constexpr double kRequestTimeoutSeconds = 60;

private:
    static bool started();
    bool ownsStart_ = false;
};
