#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataFetcher.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "QMMediaPlayerKit/Classes/Core/QMMediaApiStatus.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerAnalyticsEventReporter.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaRecordTimeHelper.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadata.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaStreamSchedulingMetadataParser.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/HttpSession.h"
#include "platform/net/ServiceHosts.h"
#include "platform/security/Keychain.h"

namespace {

using Completion = QMMediaStreamSchedulingMetadataFetcher::Completion;
using Fetcher = QMMediaStreamSchedulingMetadataFetcher;

constexpr const char* kRequestTimeKey = "dataTaskWithRequest";
constexpr const char* kBasePath = "/sms/app/v1";

// Sets, replaces or (for nullopt) removes one query parameter.
void setParameter(net::HttpParameters& parameters, const std::string& key, const std::optional<std::string>& value) {
    auto found = std::find_if(parameters.begin(), parameters.end(), [&key](const auto& p) { return p.first == key; });
    if (!value) {
        if (found != parameters.end()) parameters.erase(found);
    } else if (found != parameters.end()) {
        found->second = *value;
    } else {
        parameters.emplace_back(key, *value);
    }
}

std::shared_ptr<const QMMediaPlayerConfiguration> currentSettings() {
    if (auto settings = QMMediaPlayerInfrastructureContext::settings()) return settings;
    static const auto defaults = std::make_shared<const QMMediaPlayerConfiguration>();
    return defaults;
}

net::Error fetcherError(long code, const std::string& reason) {
    return net::Error{Fetcher::kErrorDomain, code, {{"reason", reason}}};
}

// The transport error's own domain and details under the kit's code.
net::Error transportError(const net::Error& error) {
    long code = 22;
    if (error.code == net::URLError::NotConnectedToInternet)
        code = 21;
    else if (error.code == net::URLError::TimedOut)
        code = 20;
    return net::Error{error.domain, code, error.userInfo};
}

std::string describe(QMMediaStreamType type, const std::string& identifier, const std::string& url) {
    return "<" + QMMediaStreamTypeName(type) + "|" + identifier + ">: " + url;
}

// What one reply needs once it arrives, away from the fetcher.
struct Reply {
    QMMediaStreamType type;
    std::string identifier;
    std::string url;
    std::shared_ptr<QMMediaStreamSchedulingMetadataParser> parser;
    Completion completion;

    void fail(QMMediaApiStatus& status, const net::Error& error, const std::string& eventWord) const {
        status.resultType = QMMediaApiStatus::Failure;
        QMMediaApiStatusReporter::submitAPIStatus(status);
        if (!completion) return;
        QMMediaPlayerAnalyticsEventReporter::submitRequestUrlErrorEvent(eventWord, std::to_string(error.code));
        completion(error, nullptr);
    }

    // The failure code of a reply that holds no usable "data" object, or 0.
    static long invalidity(const nlohmann::json& reply) {
        if (reply.is_null()) return 31;
        if (!reply.is_object()) return 32;
        auto data = reply.find("data");
        if (data == reply.end()) return 31;
        if (!data->is_object()) return 32;
        return data->empty() ? 31 : 0;
    }

    void handle(const net::HttpResult& result) const {
        QMMediaApiStatus status(Fetcher::apiName(type));
        status.consumingTimeIntervalInMilliseconds =
            QMMediaRecordTimeHelper::sharedInstance().getRecordEndTimeWithKey(kRequestTimeKey);
        if (result.error) {
            if (result.cancelled()) return;
            if (result.error->code != 0) status.returnCode = result.error->code;
            fail(status, transportError(*result.error), "client_err");
            return;
        }
        if (result.response.statusCode != 200) {
            if (!completion) return;
            status.returnCode = result.response.statusCode;
            fail(status, fetcherError(30, "代理服务器请求非200错误"), "transport_err");
            return;
        }
        handleBody(status, result.response.body);
    }

    void handleBody(QMMediaApiStatus& status, const std::string& body) const {
        QM_LOG_INFO("Received response from facade server " + describe(type, identifier, url));
        status.returnCode = 200;
        status.responseSize = static_cast<int64_t>(body.size() + url.size());
        const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
        if (reply.is_discarded()) {
            fail(status, net::Error{net::kJSONErrorDomain, 23, {{net::kErrorDescriptionKey, "invalid JSON"}}},
                 "webapi_bussiness_err");
            return;
        }
        if (long code = invalidity(reply)) {
            fail(status, fetcherError(code, code == 31 ? "数据请求为空" : "数据请求不一致"), "webapi_bussiness_err");
            return;
        }
        if (!parser) return;
        QM_LOG_INFO("Parsed response with contains stream metadata (G3 url) from facade server " +
                    describe(type, identifier, url) + " details response body {" + reply.dump() + "}");
        auto metadata = parser->parseMetadata(reply.at("data"));
        if (!metadata || !completion) return;
        status.resultType = QMMediaApiStatus::Success;
        QMMediaApiStatusReporter::submitAPIStatus(status);
        completion(std::nullopt, metadata);
    }
};

}  // namespace

struct QMMediaStreamSchedulingMetadataFetcher::State {
    std::mutex mutex;
    std::unique_ptr<net::HttpSession> session;
    net::HttpTaskPtr currentTask;
    // Bumped by every new request and cancel: an answer of an older
    // generation is never delivered, even one that raced the cancel.
    uint64_t generation = 0;
};

bool QMMediaStreamSchedulingMetadataFetcher::isTabletBundleIdentifier(const std::string& identifier) {
    return identifier == "com.korvanta.ludovexhd" || identifier == "com.korvanta.ipad";
}

QMMediaStreamSchedulingMetadataFetcher::QMMediaStreamSchedulingMetadataFetcher() : state_(std::make_shared<State>()) {
    const bool tablet = isTabletBundleIdentifier(foundation::Bundle::main().bundleIdentifier());
    sharedParameters_ = {
        {"caller", tablet ? "1014" : "1003"},   {"version", "1.0"}, {"from", "8"},
        {"hwtype", tablet ? "ipad" : "iphone"}, {"ostype", "un"},   {"termid", "2"},
    };
}

QMMediaStreamSchedulingMetadataFetcher::~QMMediaStreamSchedulingMetadataFetcher() { cancelTask(); }

std::shared_ptr<QMMediaStreamSchedulingMetadataFetcher> QMMediaStreamSchedulingMetadataFetcher::defaultFetcher() {
    return std::make_shared<QMMediaStreamSchedulingMetadataFetcher>();
}

std::optional<std::string> QMMediaStreamSchedulingMetadataFetcher::apiName(QMMediaStreamType type) {
    switch (type) {
        case QMMediaStreamTypeVOD: return "视频点播接口";
        case QMMediaStreamTypeLive: return "视频直播接口";
        case QMMediaStreamTypeStation: return "轮播台接口";
        default: return std::nullopt;
    }
}

std::unique_ptr<QMMediaStreamSchedulingMetadataParser>
QMMediaStreamSchedulingMetadataFetcher::metadataParserWithStreamType(QMMediaStreamType type) {
    return QMMediaStreamSchedulingMetadataParser::parserWithStreamType(type);
}

std::string QMMediaStreamSchedulingMetadataFetcher::deviceIdentifier() {
    auto& keychain = security::Keychain::shared();
    const std::string service = foundation::Bundle::main().bundleIdentifier();
    auto stored = keychain.passwordForService(service, "uuid");
    if (stored && !stored->empty()) return *stored;
    std::string uuid = foundation::makeUuidString();
    keychain.setPassword(uuid, service, "uuid");
    return uuid;
}

std::string QMMediaStreamSchedulingMetadataFetcher::getDefaultHeader() {
    const auto device = foundation::Device::current();
    const auto& bundle = foundation::Bundle::main();
    const foundation::DateFormatter formatter("yyyyMMddHHmmss");
    // Escaped like the query, so no device name can add a field or a header line.
    return net::UrlCoding::queryString({
        {"buildModel", device.model},
        {"buildVersion", device.systemVersion},
        {"systemName", device.systemName},
        {"deviceId", deviceIdentifier()},
        {"deviceName", device.name},
        {"clientVersion", bundle.shortVersion()},
        {"clientName", bundle.name()},
        {"clientBuild", bundle.buildVersion()},
        {"nowTime", formatter.string(foundation::Date::now())},
    });
}

std::string QMMediaStreamSchedulingMetadataFetcher::requestURL(
    const std::string& identifier, QMMediaStreamType type, const std::optional<net::HttpParameters>& authInfo) const {
    const auto settings = currentSettings();
    net::HttpParameters parameters = sharedParameters_;
    if (authInfo)
        for (const auto& [key, value] : *authInfo) setParameter(parameters, key, value);
    auto& hosts = net::ServiceHosts::shared();
    const std::string base =
        hosts.get(settings->useDistributionNetworkingApi ? net::ServiceHost::StreamScheduling
                                                         : net::ServiceHost::StreamSchedulingStaging) +
        kBasePath;
    if (!settings->isRelease) setParameter(parameters, "env", "staging");
    std::string path;
    const bool tablet = isTabletBundleIdentifier(foundation::Bundle::main().bundleIdentifier());
    switch (type) {
        case QMMediaStreamTypeVOD:
            path = base + "/play2/vod";
            setParameter(parameters, "vtype", "58,21,13,22,51,52");
            setParameter(parameters, "splatid", settings->vrsBackendSubplatID);
            setParameter(parameters, "platid", settings->vrsBackendPlatID);
            setParameter(parameters, "tss", settings->streamFormat == 0 ? "m3u8" : "mp4");
            setParameter(parameters, "vid", identifier);
            break;
        case QMMediaStreamTypeStation:
            path = base + "/carousels/stream";
            setParameter(parameters, "clientId", settings->liveBackendSubplatID);
            setParameter(parameters, "channelId", identifier);
            break;
        case QMMediaStreamTypeLive:
            path = base + "/play2/live";
            setParameter(parameters, "splatid", settings->liveBackendSubplatID);
            setParameter(parameters, "platid", settings->liveBackendPlatID);
            setParameter(parameters, "liveid", identifier);
            setParameter(parameters, "flag", settings->liveStreamFlag);
            setParameter(parameters, "terminal", tablet ? "141009" : "141008");
            setParameter(parameters, "token",
                         settings->token.empty() ? std::nullopt : std::optional<std::string>(settings->token));
            setParameter(parameters, "devicekey", deviceIdentifier());
            break;
        default: return {};
    }
    return path + "?" + net::UrlCoding::queryString(parameters);
}

void QMMediaStreamSchedulingMetadataFetcher::cancelTask() {
    net::HttpTaskPtr task;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->generation;
        task = std::move(state_->currentTask);
    }
    if (!task) return;
    task->cancel();
    QM_LOG_INFO("Cancelled retrieving task from facade server " + task->currentRequest().url);
}

void QMMediaStreamSchedulingMetadataFetcher::fetchStreamSchedulingMetadataWithID(
    const std::optional<std::string>& identifier, QMMediaStreamType type,
    const std::optional<net::HttpParameters>& authInfo, Completion completion) {
    if (!identifier || type == 0) return;
    cancelTask();
    const std::string url = requestURL(*identifier, type, authInfo);
    QM_LOG_INFO("Will request for facade server to retrieve stream metadata (G3 url) " +
                describe(type, *identifier, url));
    net::HttpRequest request;
    request.url = url;
    request.timeoutInterval = timeoutSeconds_;
    request.cachePolicy = net::CachePolicy::ReloadIgnoringLocalCacheData;
    request.headers.set("DEVICE_INFO", getDefaultHeader());

    // Every status reaches the reply handler, which judges it itself.
    auto serializer = net::HttpResponseSerializer::data();
    serializer.setAcceptableStatusCodes(100, 599);
    auto session = std::make_unique<net::HttpSession>();
    session->setResponseSerializer(serializer);
    session->setCompletionQueue([](std::function<void()> work) { work(); });

    QMMediaRecordTimeHelper::sharedInstance().recordStartTimeWithKey(kRequestTimeKey);
    auto reply = std::make_shared<Reply>(
        Reply{type, *identifier, url, metadataParserWithStreamType(type), std::move(completion)});
    uint64_t generation = 0;
    {
        std::lock_guard lock(state_->mutex);
        generation = ++state_->generation;
    }
    std::weak_ptr<State> weakState = state_;
    // Sent outside the lock: a request that cannot be built completes at once.
    auto task = session->dataTask(
        request, [reply, generation, weakState](const net::HttpTaskPtr&, const net::HttpResult& result) {
            auto state = weakState.lock();
            if (!state) return;
            {
                std::lock_guard lock(state->mutex);
                if (state->generation != generation) return;
                state->currentTask.reset();
            }
            reply->handle(result);
        });
    std::lock_guard lock(state_->mutex);
    state_->session = std::move(session);
    if (state_->generation == generation && task && !task->isFinished()) state_->currentTask = std::move(task);
}
