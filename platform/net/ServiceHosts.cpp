#include "platform/net/ServiceHosts.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/foundation/Sandbox.h"
#include "platform/net/UrlCoding.h"

namespace net {

namespace {

struct HostInfo {
    ServiceHost host;
    const char* key;
    const char* environment;
    const char* fallback;
    bool http;
};

const HostInfo kHosts[] = {
    {ServiceHost::StaticData, "static", "WN_HOST_STATIC", "http://127.0.0.1:8080", true},
    {ServiceHost::User, "user", "WN_HOST_USER", "http://127.0.0.1:8080", true},
    {ServiceHost::ChatHistory, "chatHistory", "WN_HOST_CHAT_HISTORY", "http://127.0.0.1:8080", true},
    {ServiceHost::OpenInterface, "openInterface", "WN_HOST_OPEN_INTERFACE", "http://127.0.0.1:8080", true},
    {ServiceHost::StreamScheduling, "streamScheduling", "WN_HOST_STREAM", "http://127.0.0.1:8080", true},
    {ServiceHost::StreamSchedulingStaging, "streamSchedulingStaging", "WN_HOST_STREAM_STAGING", "http://127.0.0.1:8080",
     true},
    {ServiceHost::Cdn, "cdn", "WN_HOST_CDN", "http://127.0.0.1:8080", true},
    {ServiceHost::ChatTcp, "chatTcp", "WN_HOST_CHAT_TCP", "127.0.0.1:9001", false},
    {ServiceHost::SupportWebSocket, "supportWebSocket", "WN_HOST_SUPPORT_WS", "127.0.0.1:8080", false},
    {ServiceHost::CollectionServer, "collector", "WN_HOST_COLLECTOR", "127.0.0.1:9002", false},
    {ServiceHost::Reachability, "reachability", "WN_HOST_REACHABILITY", "127.0.0.1", false},
    {ServiceHost::NetworkDiagnostics, "networkDiagnostics", "WN_HOST_NETWORK_DIAGNOSTICS", "http://127.0.0.1:8080",
     true},
    {ServiceHost::UserInformation, "userInformation", "WN_HOST_USER_INFORMATION", "http://127.0.0.1:8080", true},
    {ServiceHost::AccountWeb, "accountWeb", "WN_HOST_ACCOUNT_WEB", "http://127.0.0.1:8080", true},
    {ServiceHost::Comment, "comment", "WN_HOST_COMMENT", "http://127.0.0.1:8080", true},
};

const HostInfo& info(ServiceHost host) { return kHosts[static_cast<size_t>(host)]; }

std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// "host:port" of a URL, as a ws:// URL needs it.
std::string authorityOf(const std::string& url) {
    auto parts = UrlCoding::split(url, {"http", "https", "ws"});
    if (!parts) return "";
    std::string host = parts->host.find(':') != std::string::npos ? "[" + parts->host + "]" : parts->host;
    return parts->port.empty() ? host : host + ":" + parts->port;
}

const char* environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

}  // namespace

ServiceHosts& ServiceHosts::shared() {
    static ServiceHosts hosts;
    return hosts;
}

ServiceHosts::ServiceHosts() { reload(); }

const std::vector<ServiceHost>& ServiceHosts::allHosts() {
    static const std::vector<ServiceHost> all = [] {
        std::vector<ServiceHost> hosts;
        for (const auto& entry : kHosts) hosts.push_back(entry.host);
        return hosts;
    }();
    return all;
}

const char* ServiceHosts::settingKey(ServiceHost host) { return info(host).key; }
const char* ServiceHosts::environmentName(ServiceHost host) { return info(host).environment; }
bool ServiceHosts::isHttpHost(ServiceHost host) { return info(host).http; }

std::filesystem::path ServiceHosts::settingsFile() {
    if (const char* file = environment("WN_HOSTS_FILE")) return file;
    return foundation::Sandbox::homeDirectory() / "hosts.json";
}

std::string ServiceHosts::get(ServiceHost host) const {
    std::lock_guard lock(mutex_);
    return values_[static_cast<size_t>(host)];
}

void ServiceHosts::set(ServiceHost host, std::string value) {
    std::lock_guard lock(mutex_);
    values_[static_cast<size_t>(host)] = isHttpHost(host) ? withoutTrailingSlash(std::move(value)) : std::move(value);
}

void ServiceHosts::setBase(const std::string& baseUrl) {
    std::lock_guard lock(mutex_);
    applyBase(baseUrl);
}

void ServiceHosts::applyBase(const std::string& baseUrl) {
    for (const auto& entry : kHosts) {
        if (entry.http) values_[static_cast<size_t>(entry.host)] = withoutTrailingSlash(baseUrl);
    }
    std::string authority = authorityOf(baseUrl);
    if (!authority.empty()) values_[static_cast<size_t>(ServiceHost::SupportWebSocket)] = authority;
}

std::string ServiceHosts::loadError() const {
    std::lock_guard lock(mutex_);
    return loadError_;
}

void ServiceHosts::reload() {
    std::lock_guard lock(mutex_);
    values_.clear();
    for (const auto& entry : kHosts) values_.push_back(entry.fallback);
    loadError_.clear();
    loadFile();
    loadEnvironment();
}

void ServiceHosts::loadFile() {
    auto file = settingsFile();
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) {
        if (environment("WN_HOSTS_FILE")) loadError_ = "hosts file not found: " + file.string();
        return;
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto settings = nlohmann::json::parse(text.str(), nullptr, false);
    if (!settings.is_object()) {
        loadError_ = "hosts file is not a JSON object: " + file.string();
        return;
    }
    if (settings.contains("base") && settings["base"].is_string()) applyBase(settings["base"].get<std::string>());
    for (const auto& entry : kHosts) {
        auto it = settings.find(entry.key);
        if (it == settings.end()) continue;
        if (!it->is_string()) {
            loadError_ = std::string("hosts file: \"") + entry.key + "\" is not a text";
            continue;
        }
        std::string value = it->get<std::string>();
        values_[static_cast<size_t>(entry.host)] = entry.http ? withoutTrailingSlash(value) : value;
    }
}

void ServiceHosts::loadEnvironment() {
    if (const char* base = environment("WN_HOST_BASE")) applyBase(base);
    for (const auto& entry : kHosts) {
        if (const char* value = environment(entry.environment)) {
            values_[static_cast<size_t>(entry.host)] = entry.http ? withoutTrailingSlash(value) : value;
        }
    }
}

}  // namespace net
