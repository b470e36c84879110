#include "QMMediaPlayerKit/Classes/Core/QMCloudService.h"

#include <filesystem>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "engine/platform/RvnDownloads.h"
#include "engine/platform/RvnService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/json/JsonModel.h"

namespace {

// The engine's errCode as a number, whether it came as a number or a text.
long errorCode(const nlohmann::json& answer) {
    auto found = answer.find("errCode");
    if (found == answer.end()) return 0;
    // A number past long's range is held at its end: still an error.
    if (found->is_number()) return *jsonmodel::clampedIntegerOf<long>(*found);
    if (found->is_string()) return std::strtol(found->get_ref<const std::string&>().c_str(), nullptr, 10);
    return 0;
}

}  // namespace

QMCloudService::QMCloudService(const std::shared_ptr<QMMediaPlayerConfiguration>& configuration) {
    const QMMediaPlayerConfiguration& settings = configuration ? *configuration : QMMediaPlayerConfiguration();
    std::error_code ignored;
    std::filesystem::create_directories(settings.logMessageFileDirectoryPath, ignored);
    internalService_ = std::make_unique<RvnService>(startParameters(settings));
    internalService_->setSystemProxySettings();
    downloadService_ = std::make_unique<RvnDownloads>(*internalService_, "___", "@@");
}

QMCloudService::~QMCloudService() {
    downloadService_.reset();
    internalService_.reset();
}

std::string QMCloudService::startParameters(const QMMediaPlayerConfiguration& configuration) {
    const std::string dataDir = foundation::Sandbox::cachesDirectory().string();
    const std::string logFile =
        (std::filesystem::path(configuration.logMessageFileDirectoryPath) / kEngineLogName).string();
    return "port=" + configuration.designatedLocalHLSServerPort + "&app_id=" + configuration.appIdentifier +
           "&auto_active=1&data_dir=" + dataDir + "&log_type=4&log_file=" + logFile +
           "&app_version=" + foundation::Bundle::main().shortVersion() + portMappingParameters(configuration);
}

// Nothing unless the application turned port mapping on or moved the share
// server, so the engine's own defaults (off, loopback) apply.
std::string QMCloudService::portMappingParameters(const QMMediaPlayerConfiguration& configuration) {
    std::string text;
    if (configuration.portMappingEnabled) text += "&upnp=1";
    if (!configuration.shareServerAddress.empty()) text += "&share_address=" + configuration.shareServerAddress;
    if (!configuration.portMappingSearchAddress.empty()) {
        text += "&upnp_ssdp_address=" + configuration.portMappingSearchAddress;
    }
    return text;
}

void QMCloudService::activate() { internalService_->activate(); }

void QMCloudService::invalidate() { internalService_->stop(); }

std::optional<std::string> QMCloudService::currentSchedulingURL() const {
    std::lock_guard lock(mutex_);
    return currentSchedulingURL_;
}

std::optional<std::string> QMCloudService::stopUrl() const {
    std::lock_guard lock(mutex_);
    return stopUrl_;
}

std::optional<std::string> QMCloudService::currentPlayURL() const {
    std::lock_guard lock(mutex_);
    return currentPlayURL_;
}

void QMCloudService::syncStreamURLWithSchedulingURL(const std::string& schedulingURL, const Completion& completion) {
    const std::string stop = internalService_->stopUrl(schedulingURL);
    {
        std::lock_guard lock(mutex_);
        currentSchedulingURL_ = schedulingURL;
        stopUrl_ = stop;
    }
    const std::string answer = internalService_->playUrlSync(schedulingURL);
    const nlohmann::json parsed = nlohmann::json::parse(answer, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        {
            std::lock_guard lock(mutex_);
            currentPlayURL_ = answer;
        }
        QM_LOG_ERROR("RVN service answered the play url request with no JSON object: " + answer);
        if (completion) completion(net::Error{kErrorDomain, kNotJSONCode, {}}, "");
        return;
    }
    auto playUrl = parsed.find("playUrl");
    const std::string url = playUrl != parsed.end() && playUrl->is_string() ? playUrl->get<std::string>() : "";
    {
        std::lock_guard lock(mutex_);
        currentPlayURL_ = url;
    }
    long code = errorCode(parsed);
    if (url.empty() && code == 0) code = kNoDataCode;
    if (completion) completion(net::Error{kErrorDomain, code, {}}, url);
}

std::string QMCloudService::streamURLWithSchedulingURL(const std::string& schedulingURL) {
    const std::string url = internalService_->playUrl(schedulingURL);
    std::lock_guard lock(mutex_);
    currentSchedulingURL_ = schedulingURL;
    stopUrl_ = internalService_->stopUrl(schedulingURL);
    currentPlayURL_ = url;
    return url;
}

std::string QMCloudService::directStreamURLWithSchedulingURL(const std::string& schedulingURL) {
    std::lock_guard lock(mutex_);
    currentSchedulingURL_ = schedulingURL;
    return schedulingURL;
}

bool QMCloudService::stopSchedulingURL() {
    const auto url = stopUrl();
    if (!url) return true;
    return requestStop(*url);
}

bool QMCloudService::stopSchedulingURL(const std::string& schedulingURL) {
    return requestStop(internalService_->stopUrl(schedulingURL));
}

bool QMCloudService::requestStop(const std::string& url) {
    // The request's own time-out bounds the wait, and it answers on the
    // transfer thread, so a caller on the main loop never waits on itself;
    // an engine stop ends the wait at once.
    net::HttpRequest request;
    request.url = url;
    request.timeoutInterval = stopTimeoutSeconds_;
    auto serializer = net::HttpResponseSerializer::data();
    serializer.setAcceptableStatusCodes(100, 599);
    const net::HttpResult result = RvnService::askLocalServer(request, serializer);
    const int status = result.response.statusCode;
    if (result.error || status != 200) {
        QM_LOG_ERROR("RVN service stop url with error " + (result.error ? result.error->description() : "(null)") +
                     ", HTTP status code " + std::to_string(status));
        return false;
    }
    std::lock_guard fieldsLock(mutex_);
    if (stopUrl_ == url) stopUrl_.reset();
    return true;
}
