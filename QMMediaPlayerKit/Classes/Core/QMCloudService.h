#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/NetError.h"

class QMMediaPlayerConfiguration;
class RvnDownloads;
class RvnService;

// The kit's bridge to the media engine: starts it from the kit's settings,
// turns a scheduling URL into the engine's local play URL and stops the
// stream it serves. The play-URL exchange blocks its caller; call it off the
// main thread. The URL fields are read and written under one lock.
class QMCloudService {
public:
    // (error of domain kErrorDomain with the engine's errCode, local play URL)
    using Completion = std::function<void(const net::Error& error, const std::string& playURL)>;

    static constexpr const char* kErrorDomain = "com.korvanta.rvn.error";
    static constexpr const char* kEngineLogName = "rvn-service.log";
    // The engine's own codes for a failed local exchange: not running (-1),
    // an answer that is not JSON (-5) and one without data (-6). An answer
    // without a play URL counts as one without data.
    static constexpr long kNotStartedCode = -1;
    static constexpr long kNotJSONCode = -5;
    static constexpr long kNoDataCode = -6;
    // The longest a stop request may hold its caller.
    static constexpr double kStopTimeoutSeconds = 3;

    // Starts the engine (a null configuration starts it with the defaults).
    explicit QMCloudService(const std::shared_ptr<QMMediaPlayerConfiguration>& configuration);
    ~QMCloudService();
    QMCloudService(const QMCloudService&) = delete;
    QMCloudService& operator=(const QMCloudService&) = delete;

    // "port=..&app_id=..&auto_active=1&data_dir=..&log_type=4&log_file=..&app_version=..".
    static std::string startParameters(const QMMediaPlayerConfiguration& configuration);
    static std::string portMappingParameters(const QMMediaPlayerConfiguration& configuration);

    void activate();
    // Stops the engine; the wrapper stays and reports not ready. Exchanges
    // still waiting for the engine end first, failed as cancelled.
    void invalidate();

    // Asks the engine for the play URL; the completion runs on this thread
    // before the call returns, with kNotJSONCode when the answer is not a
    // JSON object and kNoDataCode when it names no play URL.
    void syncStreamURLWithSchedulingURL(const std::string& schedulingURL, const Completion& completion);
    // The local play URL built without asking the engine.
    std::string streamURLWithSchedulingURL(const std::string& schedulingURL);
    // The scheduling URL itself, for playing without the engine.
    std::string directStreamURLWithSchedulingURL(const std::string& schedulingURL);
    // Asks the engine to stop the current stream, waiting at most
    // kStopTimeoutSeconds. False when the stop failed or timed out (the stop
    // URL is kept, so a later stop tries again); true when done or nothing to stop.
    bool stopSchedulingURL();
    // Stops the stream of this scheduling URL only, however many streams the
    // engine was asked for since: a player never stops another one's stream.
    bool stopSchedulingURL(const std::string& schedulingURL);

    RvnService& internalService() { return *internalService_; }
    std::optional<std::string> currentSchedulingURL() const;
    std::optional<std::string> stopUrl() const;
    std::optional<std::string> currentPlayURL() const;

    // For tests: a stop wait other than kStopTimeoutSeconds.
    void setStopTimeoutForTesting(double seconds) { stopTimeoutSeconds_ = seconds; }

private:
    bool requestStop(const std::string& url);

    std::unique_ptr<RvnService> internalService_;
    std::unique_ptr<RvnDownloads> downloadService_;
    mutable std::mutex mutex_;
    std::optional<std::string> currentSchedulingURL_;
    std::optional<std::string> stopUrl_;
    std::optional<std::string> currentPlayURL_;
    double stopTimeoutSeconds_ = kStopTimeoutSeconds;
};
