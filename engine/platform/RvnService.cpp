#include "engine/platform/RvnService.h"

#include <sys/time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <nlohmann/json.hpp>

#include "engine/platform/RvnEntry.h"
#include "engine/platform/RvnNetBroadcastReceiver.h"
#include "engine/platform/RvnPlatformLog.h"
#include "engine/platform/RvnUrl.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/net/BlockingRequests.h"
#include "platform/net/UrlCoding.h"

namespace {

// The start entry's result, shared by every wrapper; read from any thread.
std::atomic<int32_t> startHandle{0};
// Wrappers alive whose start succeeded: the last one released stops the engine.
std::atomic<int> startedWrappers{0};

// The one network receiver of the process, present while a start holds.
std::mutex receiverMutex;
std::unique_ptr<RvnNetBroadcastReceiver> networkReceiver;

// Start and stop come from the main thread, where the receiver also gets its
// notifications, so a receiver is never released while it handles one.
void replaceNetworkReceiver(std::unique_ptr<RvnNetBroadcastReceiver> receiver) {
    std::lock_guard lock(receiverMutex);
    networkReceiver = std::move(receiver);
}

// The wrappers' requests to the local server. It lives for the process: a
// request may still wait in a thread that outlasts the statics at exit.
net::BlockingRequests& localRequests() {
    static auto* requests = new net::BlockingRequests;
    return *requests;
}

struct ProxySetting {
    std::string host, port, user, password;
};

// Reads "[http://][user[:password]@]host[:port][/]" from the environment.
// Only plain HTTP proxies count, as the engine speaks HTTP to its proxy.
std::optional<ProxySetting> environmentProxy() {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string text = value;
        const size_t scheme = text.find("://");
        if (scheme != std::string::npos) {
            if (text.substr(0, scheme) != "http") continue;
            text = text.substr(scheme + 3);
        }
        text = text.substr(0, text.find('/'));
        ProxySetting proxy;
        const size_t at = text.rfind('@');
        if (at != std::string::npos) {
            const std::string credentials = text.substr(0, at);
            const size_t colon = credentials.find(':');
            proxy.user = credentials.substr(0, colon);
            if (colon != std::string::npos) proxy.password = credentials.substr(colon + 1);
            text = text.substr(at + 1);
        }
        const size_t colon = text.rfind(':');
        proxy.host = text.substr(0, colon);
        proxy.port = colon == std::string::npos ? "80" : text.substr(colon + 1);
        if (proxy.host.empty()) continue;
        return proxy;
    }
    return std::nullopt;
}

std::string proxyUrl(const ProxySetting& proxy, const std::string& user, const std::string& password) {
    return "http://" + proxy.host + ":" + proxy.port + "/proxy?enc=base64&username=" + user + "&password=" + password;
}

// "<seconds><microseconds as nine digits>", unique enough per cached item.
std::string cacheKey() {
    timeval now{};
    gettimeofday(&now, nullptr);
    char key[32];
    std::snprintf(key, sizeof key, "%u%09u", static_cast<unsigned>(now.tv_sec), static_cast<unsigned>(now.tv_usec));
    return key;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string carriedQuery(const std::string& g3url) {
    if (g3url.empty()) return {};
    auto parts = net::UrlCoding::split(g3url, {"http", "https"});
    if (!parts) return {};
    const size_t mark = parts->target.find('?');
    if (mark == std::string::npos) return {};
    std::string query = parts->target.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    // The query is appended after "?key=...&", so a leading "key=" can no
    // longer clash and stays as it is.
    replaceAll(query, "?key=", "?oldkey=");
    replaceAll(query, "&key=", "&oldkey=");
    replaceAll(query, "?stream_id=", "?oldstream_id=");
    replaceAll(query, "&stream_id=", "&oldstream_id=");
    return query;
}

}  // namespace

RvnService::RvnService(const std::string& params) {
    startHandle = 0;
    replaceNetworkReceiver(nullptr);
    const foundation::Device::Facts device = foundation::Device::current();
    const std::string startup =
        "hwtype=" + device.model + "&ostype=ios&osversion=" + device.systemVersion + "&" + params;
    std::string identity = foundation::Bundle::main().bundleIdentifier();
    if (identity.empty()) identity = "unknown";
    const int32_t handle = rvn_start_service(startup.c_str(), identity.c_str());
    startHandle = handle;
    rvn::platformLog("RVN: Start service, handle: " + std::to_string(handle) +
                     ", port: " + std::to_string(rvn_get_port()));
    if (handle > 0) {
        ownsStart_ = true;
        ++startedWrappers;
        setSystemProxySettings();
        replaceNetworkReceiver(std::make_unique<RvnNetBroadcastReceiver>(portSource()));
    }
}

RvnService::~RvnService() {
    // Another wrapper may still play through the engine.
    if (ownsStart_ && --startedWrappers == 0) stop();
}

void RvnService::stop() {
    // Nothing waits on an engine that is going: its requests end first.
    localRequests().cancelAll();
    rvn_stop_service();
    replaceNetworkReceiver(nullptr);
}

bool RvnService::started() { return startHandle.load() > 0; }

int RvnService::currentPort() { return started() ? rvn_get_port() : 0; }

bool RvnService::ready() const { return started() && rvn_get_port() > 0; }

int RvnService::activate() {
    setSystemProxySettings();
    return rvn_activate();
}

void RvnService::setNetworkType(int status) {
    const int type = RvnNetBroadcastReceiver::engineNetworkType(status);
    rvn::platformLog("RVN: setNetworkType(0:no network; 1:ethernet; 2:mobile; 3:wifi) : " + std::to_string(type));
    rvn_set_network_type(type);
    setSystemProxySettings();
}

std::string RvnService::systemProxyUrl() {
    auto proxy = environmentProxy();
    if (!proxy) return {};
    return proxyUrl(*proxy, foundation::Base64::encodeText(proxy->user),
                    foundation::Base64::encodeText(proxy->password));
}

std::string RvnService::maskedSystemProxyUrl() {
    auto proxy = environmentProxy();
    if (!proxy) return {};
    return proxyUrl(*proxy, proxy->user.empty() ? "" : "***", proxy->password.empty() ? "" : "***");
}

void RvnService::setSystemProxySettings() {
    rvn::platformLog("RVN: Detect system proxy url=" + maskedSystemProxyUrl());
    rvn_set_system_proxy(systemProxyUrl().c_str());
}

net::HttpResult RvnService::askLocalServer(const net::HttpRequest& request,
                                           const net::HttpResponseSerializer& serializer) {
    return localRequests().send(request, serializer);
}

bool RvnService::syncHttpRequest(const std::string& url) {
    const net::HttpResult result = localRequests().get(url, kRequestTimeoutSeconds);
    if (result.response.statusCode == 200) return true;
    rvn::platformLog(rvn::statusError(url, result.response.statusCode));
    return false;
}

int RvnService::versionNumber() const { return started() ? rvn_version_number() : 0; }

std::string RvnService::versionString() const { return started() ? rvn_version_string() : "null"; }

std::string RvnService::playUrlSync(const std::string& playUrl) { return playUrlSync2(playUrl, ""); }

std::string RvnService::playUrlSync2(const std::string& playUrl, const std::string& other) {
    const std::string local = playUrl2(playUrl, other);
    const std::string requestUrl = local + "&overLoadProtect=1";
    nlohmann::json code;
    const net::HttpResult result = localRequests().get(requestUrl, kRequestTimeoutSeconds);
    const int status = result.response.statusCode;
    if (result.error && status == 0) {
        code = "-5";
        writeLogInfo("rvn::sdk::playUrlSync2 http get has error(" + result.error->description() + ":" +
                     std::to_string(result.error->code) + "), return code:-5");
    } else if (result.response.body.empty() && !result.error) {
        code = "-6";
        writeLogInfo("rvn::sdk::playUrlSync2 data is nil,return code:-6");
    } else {
        writeLogInfo("rvn::sdk::playUrlSync2 http data:" + result.response.body);
        nlohmann::json reply = nlohmann::json::parse(result.response.body, nullptr, false);
        if (status != 200) {
            code = "-3";
            writeLogInfo("rvn::sdk::playUrlSync2 Error getting " + requestUrl + ",HTTP status code (" +
                         std::to_string(status) + "),return code:-3");
        } else if (reply.is_discarded()) {
            code = "-5";
            writeLogInfo("rvn::sdk::playUrlSync2 http get has error2(not JSON:" +
                         std::to_string(net::kJSONParseErrorCode) + "), return code:-5");
        } else if (!reply.is_object() || !reply.contains("errCode")) {
            code = "-4";
            writeLogInfo("rvn::sdk::playUrlSync2 errCode is nil,return code:-4");
        } else {
            code = reply["errCode"];
        }
    }
    const std::string answer = nlohmann::json{{"errCode", code}, {"playUrl", local}}.dump(2);
    writeLogInfo("rvn::sdk::playUrlSync2 return json:" + answer);
    return answer;
}

std::string RvnService::playUrl(const std::string& playUrl) const { return RvnUrl(playUrl, port(), "").play(); }

std::string RvnService::playUrl2(const std::string& playUrl, const std::string& other) const {
    return RvnUrl(playUrl, port(), other).play();
}

std::string RvnService::stopUrl(const std::string& playUrl) const { return RvnUrl(playUrl, port(), "").stop(); }
std::string RvnService::pauseUrl(const std::string& playUrl) const { return RvnUrl(playUrl, port(), "").pause(); }
std::string RvnService::resumeUrl(const std::string& playUrl) const { return RvnUrl(playUrl, port(), "").resume(); }

std::string RvnService::statePlayUrl(const std::string& playUrl) const {
    return RvnUrl(playUrl, port(), "rvn=1&simple=1&maxDuration=1000").statePlay();
}

bool RvnService::stopPlay(const std::string& playUrl) { return syncHttpRequest(stopUrl(playUrl)); }
bool RvnService::pausePlay(const std::string& playUrl) { return syncHttpRequest(pauseUrl(playUrl)); }
bool RvnService::resumePlay(const std::string& playUrl) { return syncHttpRequest(resumeUrl(playUrl)); }

std::string RvnService::supportUrl(const std::string& contact) const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/support/open?contact=" + contact;
}

std::optional<std::string> RvnService::supportNumber(const std::string& contact) {
    const std::string url = supportUrl(contact);
    const net::HttpResult result = localRequests().get(url, kRequestTimeoutSeconds);
    if (result.response.statusCode == 200) return result.response.body;
    rvn::platformLog(rvn::statusError(url, result.response.statusCode));
    return std::nullopt;
}

std::optional<std::string> RvnService::localPlayUrlWithFile(const std::optional<std::string>& path) const {
    if (!path) return std::nullopt;
    return "http://127.0.0.1:" + std::to_string(port()) +
           "/play/locals/index.m3u8?file=" + net::UrlCoding::percentEscape(*path);
}

std::string RvnService::cacheUrlWithData(const std::string& data, const std::optional<std::string>& ext,
                                         const std::string& g3url, const std::string& other) {
    const std::string key = cacheKey();
    rvn_cache_url(key.c_str(), data.c_str());
    const std::string separator = other.empty() ? "" : "&";
    return "http://127.0.0.1:" + std::to_string(port()) + "/play/caches/" + key + "." + ext.value_or("m3u8") +
           "?key=" + key + "&" + carriedQuery(g3url) + separator + other;
}

void RvnService::setChannelSeekPosition(const std::string& playUrl, double seconds) {
    rvn_set_channel_seek_position(playUrl.c_str(), seconds);
}

int RvnService::getChannelSegmentData(const std::string& playUrl, const std::string& path, bool /*trunMp4*/,
                                      double requireTime, int32_t* width, int32_t* height, int32_t* errorCode,
                                      double* offsetTime, double* duration, int32_t* size) {
    const int32_t result = rvn_get_channel_segment_data(playUrl.c_str(), path.c_str(), 0, width, height, errorCode,
                                                        offsetTime, duration, requireTime, size);
    if (result < 0 && errorCode && *errorCode == 0) *errorCode = result;
    return result;
}

int RvnService::writeLogTrace(const std::string& text) { return rvn_write_log(1, text.c_str()); }
int RvnService::writeLogInfo(const std::string& text) { return rvn_write_log(2, text.c_str()); }
int RvnService::writeLogWarining(const std::string& text) { return rvn_write_log(4, text.c_str()); }
int RvnService::writeLogError(const std::string& text) { return rvn_write_log(8, text.c_str()); }

bool RvnService::stateUrlExists(const std::string& playUrl) const {
    return started() && rvn_state_total_duration(nullptr, playUrl.c_str()) >= 0;
}

int RvnService::stateTotalDuration(const std::string& playUrl) const {
    return started() ? rvn_state_total_duration(nullptr, playUrl.c_str()) : -2;
}

int RvnService::stateDownloadedDuration(const std::string& playUrl) const {
    return started() ? rvn_state_downloaded_duration(nullptr, playUrl.c_str()) : -2;
}

int RvnService::stateUrgentReceiveSpeed(const std::string& playUrl) const {
    return started() ? rvn_state_urgent_receive_speed(nullptr, playUrl.c_str()) : -2;
}

int RvnService::stateLastReceiveSpeed(const std::string& playUrl) const {
    return started() ? rvn_state_last_receive_speed(nullptr, playUrl.c_str()) : -2;
}

double RvnService::stateDownloadedPercent(const std::string& playUrl) const {
    return started() ? rvn_state_downloaded_percent(nullptr, playUrl.c_str()) : -2;
}
