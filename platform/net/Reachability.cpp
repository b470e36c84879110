#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace net {

namespace {

struct Shared {
    std::mutex mutex;
    std::optional<NetworkStatus> simulated;
    foundation::TimeInterval pollInterval = 2.0;
    std::vector<std::weak_ptr<Reachability>> notifying;
};

Shared& shared() {
    static Shared state;
    return state;
}

std::optional<NetworkStatus> simulatedStatus() {
    std::lock_guard lock(shared().mutex);
    return shared().simulated;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(std::string host) {
    return std::shared_ptr<Reachability>(new Reachability(std::move(host)));
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::shared_ptr<Reachability>(new Reachability(""));
}

Reachability::~Reachability() {
    if (pollTimer_) foundation::RunLoop::main().cancel(pollTimer_);
}

bool Reachability::isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

NetworkStatus Reachability::probeInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkStatus::NotReachable;
    bool usable = false;
    for (ifaddrs* entry = list; entry && !usable; entry = entry->ifa_next) {
        if (!entry->ifa_addr) continue;
        int family = entry->ifa_addr->sa_family;
        unsigned flags = entry->ifa_flags;
        usable = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
                 !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return usable ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    if (auto simulated = simulatedStatus()) return *simulated;
    if (isLoopbackHost(host_)) return NetworkStatus::ReachableViaWiFi;
    return probeInterfaces();
}

bool Reachability::startNotifier() {
    if (pollTimer_) return false;
    lastStatus_ = currentReachabilityStatus();
    foundation::TimeInterval interval;
    {
        std::lock_guard lock(shared().mutex);
        interval = shared().pollInterval;
        shared().notifying.push_back(weak_from_this());
    }
    std::weak_ptr<Reachability> weak = weak_from_this();
    pollTimer_ = foundation::RunLoop::main().every(interval, [weak] {
        if (auto monitor = weak.lock()) monitor->checkForChange();
    });
    return true;
}

void Reachability::stopNotifier() {
    if (!pollTimer_) return;
    foundation::RunLoop::main().cancel(pollTimer_);
    pollTimer_ = 0;
    std::lock_guard lock(shared().mutex);
    auto& list = shared().notifying;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const auto& weak) {
                                  auto strong = weak.lock();
                                  return !strong || strong.get() == this;
                              }),
               list.end());
}

void Reachability::checkForChange() {
    if (!pollTimer_) return;
    NetworkStatus status = currentReachabilityStatus();
    if (status == lastStatus_) return;
    lastStatus_ = status;
    auto keepAlive = shared_from_this();  // a handler may drop its last reference
    foundation::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, this);
    if (handler_) handler_(*this, status);
}

void Reachability::setSimulatedStatus(std::optional<NetworkStatus> status) {
    std::vector<std::weak_ptr<Reachability>> monitors;
    {
        std::lock_guard lock(shared().mutex);
        shared().simulated = status;
        monitors = shared().notifying;
    }
    for (const auto& weak : monitors) {
        foundation::RunLoop::main().post([weak] {
            if (auto monitor = weak.lock()) monitor->checkForChange();
        });
    }
}

void Reachability::setPollInterval(foundation::TimeInterval seconds) {
    std::lock_guard lock(shared().mutex);
    shared().pollInterval = seconds;
}

}  // namespace net
