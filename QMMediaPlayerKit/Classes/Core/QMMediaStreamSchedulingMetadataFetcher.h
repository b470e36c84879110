#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamType.h"
#include "platform/net/NetError.h"
#include "platform/net/UrlCoding.h"

class QMMediaStreamSchedulingMetadata;
class QMMediaStreamSchedulingMetadataParser;

// Asks the stream-scheduling host which qualities a video, a live broadcast
// or a station has. One request at a time: a new one cancels the one before,
// whose answer is then never delivered. Completions run on the HTTP
// transfer thread, so callers move to their own queue before touching views.
// Each finished request leaves an interface record and, on failure, an
// analytics event.
class QMMediaStreamSchedulingMetadataFetcher {
public:
    using Metadata = std::shared_ptr<QMMediaStreamSchedulingMetadata>;
    // Either an error and null, or no error and the metadata.
    using Completion = std::function<void(const std::optional<net::Error>& error, const Metadata& metadata)>;

    static constexpr const char* kErrorDomain = "com.korvanta.qmmediaplayer.metadata.fetcher.error";
    static constexpr double kDefaultTimeoutSeconds = 10;
    // The tablet application's bundle identifiers: they ask as "ipad" with
    // caller 1014 and terminal 141009.
    static bool isTabletBundleIdentifier(const std::string& identifier);

    QMMediaStreamSchedulingMetadataFetcher();
    ~QMMediaStreamSchedulingMetadataFetcher();
    static std::shared_ptr<QMMediaStreamSchedulingMetadataFetcher> defaultFetcher();

    // Nothing happens without an identifier or with kind 0.
    void fetchStreamSchedulingMetadataWithID(const std::optional<std::string>& identifier, QMMediaStreamType type,
                                             const std::optional<net::HttpParameters>& authInfo, Completion completion);
    void cancelTask();

    const net::HttpParameters& sharedParameters() const { return sharedParameters_; }
    // The URL a request of this kind would be sent to (every value escaped).
    std::string requestURL(const std::string& identifier, QMMediaStreamType type,
                           const std::optional<net::HttpParameters>& authInfo) const;
    void setTimeoutInterval(double seconds) { timeoutSeconds_ = seconds; }

    static std::unique_ptr<QMMediaStreamSchedulingMetadataParser> metadataParserWithStreamType(QMMediaStreamType type);
    // The DEVICE_INFO header: device, build and "yyyyMMddHHmmss" of now.
    static std::string getDefaultHeader();
    // The keychain device id under the bundle identifier, made on first use.
    static std::string deviceIdentifier();
    // "视频点播接口", "视频直播接口", "轮播台接口"; nullopt for other kinds.
    static std::optional<std::string> apiName(QMMediaStreamType type);

private:
    struct State;
    net::HttpParameters sharedParameters_;
    double timeoutSeconds_ = kDefaultTimeoutSeconds;
    std::shared_ptr<State> state_;
};
