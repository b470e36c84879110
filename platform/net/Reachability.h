#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"

namespace net {

// The platform's reachability numbering. The application's own network
// state numbers Wi-Fi and mobile data the other way round and maps.
enum class NetworkStatus : int {
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

// Posted on the main loop with the monitor as the object when its status changes.
inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

// Watches whether a host (or the internet at large) can be reached, without
// sending anything: a loopback host is always reachable; any other needs a
// non-loopback interface that is up. Linux has no mobile-data interface
// kind, so a usable interface counts as Wi-Fi. Tests set the status of every
// monitor with setSimulatedStatus.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    using StatusHandler = std::function<void(Reachability& monitor, NetworkStatus status)>;

    static std::shared_ptr<Reachability> reachabilityWithHostName(std::string host);
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    ~Reachability();

    const std::string& hostName() const { return host_; }
    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != NetworkStatus::NotReachable; }

    // Starts watching (on the main loop); changes post the notification and
    // call the handler. Returns false when already started.
    bool startNotifier();
    void stopNotifier();
    bool isNotifying() const { return pollTimer_ != 0; }
    void setStatusChangedHandler(StatusHandler handler) { handler_ = std::move(handler); }

    // Every monitor reports this status until reset with nullopt; started
    // monitors notify the change on the main loop.
    static void setSimulatedStatus(std::optional<NetworkStatus> status);
    // Seconds between two looks at the interfaces while notifying.
    static void setPollInterval(foundation::TimeInterval seconds);

    // What the interfaces say now, ignoring any simulated status.
    static NetworkStatus probeInterfaces();
    static bool isLoopbackHost(const std::string& host);

private:
    explicit Reachability(std::string host) : host_(std::move(host)) {}
    void checkForChange();

    std::string host_;
    NetworkStatus lastStatus_ = NetworkStatus::NotReachable;
    foundation::RunLoop::TimerId pollTimer_ = 0;
    StatusHandler handler_;
};

}  // namespace net
