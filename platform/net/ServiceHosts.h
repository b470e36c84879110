#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace net {

// The service's hosts. HTTP hosts are base URLs without a trailing slash
// ("http://127.0.0.1:8080"); the chat TCP server and the collection server
// are "host:port"; the support websocket host is "host:port" as it goes
// after "ws://"; the reachability host is a bare host name. The network
// diagnostics host tells a device its public address and resolver.
enum class ServiceHost {
    StaticData,
    User,
    ChatHistory,
    OpenInterface,
    StreamScheduling,
    StreamSchedulingStaging,
    Cdn,
    ChatTcp,
    SupportWebSocket,
    CollectionServer,
    Reachability,
    NetworkDiagnostics,
    // The user service's user-information base (the sign-in base is User).
    UserInformation,
    // The account web pages (forgotten password, phone binding).
    AccountWeb,
    // The hosted comment service (topics, comments, replies, likes).
    Comment,
};

// Where every service host is, as settings. All default to loopback. Later
// sources win:
//   1. defaults (127.0.0.1; HTTP hosts on port 8080);
//   2. the settings file: $WN_HOSTS_FILE, else <WN_HOME>/hosts.json when it
//      exists; a JSON object whose "base" sets every HTTP host (see setBase)
//      and whose keys (settingKey) set one host each;
//   3. the environment: WN_HOST_BASE, then one variable per host
//      (environmentName), e.g. WN_HOST_STATIC=http://127.0.0.1:8080;
//   4. set() and setBase() calls.
class ServiceHosts {
public:
    static ServiceHosts& shared();

    std::string get(ServiceHost host) const;
    void set(ServiceHost host, std::string value);
    // Points every HTTP host, and the support websocket host, at one server
    // (the demo service in tests and demos).
    void setBase(const std::string& baseUrl);
    // Back to defaults, file and environment.
    void reload();
    // Why the settings file could not be used, or "" (an unusable file
    // leaves the other sources in force).
    std::string loadError() const;

    static std::filesystem::path settingsFile();
    static const char* settingKey(ServiceHost host);
    static const char* environmentName(ServiceHost host);
    static bool isHttpHost(ServiceHost host);
    static const std::vector<ServiceHost>& allHosts();

private:
    ServiceHosts();
    void applyBase(const std::string& baseUrl);
    void loadFile();
    void loadEnvironment();

    mutable std::mutex mutex_;
    std::vector<std::string> values_;
    std::string loadError_;
};

}  // namespace net
