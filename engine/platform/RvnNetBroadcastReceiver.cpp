#include "engine/platform/RvnNetBroadcastReceiver.h"

#include "engine/platform/RvnEntry.h"
#include "engine/platform/RvnPlatformLog.h"
#include "platform/net/HttpSession.h"
#include "platform/net/Reachability.h"
#include "platform/net/ServiceHosts.h"

RvnNetBroadcastReceiver::RvnNetBroadcastReceiver(RvnPortSource port) : port_(std::move(port)) {
    startNetBroadcastReceiver();
}

RvnNetBroadcastReceiver::~RvnNetBroadcastReceiver() { stop(); }

void RvnNetBroadcastReceiver::startNetBroadcastReceiver() {
    if (monitor_) return;
    // The monitor only looks at the interfaces; it never contacts the host.
    monitor_ =
        net::Reachability::reachabilityWithHostName(net::ServiceHosts::shared().get(net::ServiceHost::Reachability));
    observer_ = foundation::NotificationCenter::defaultCenter().addObserver(
        net::kReachabilityChangedNotification, monitor_.get(),
        [this](const foundation::Notification& notification) { reachabilityChanged(notification); });
    monitor_->startNotifier();
}

void RvnNetBroadcastReceiver::reachabilityChanged(const foundation::Notification&) {
    // The observer is registered for this monitor's notifications only.
    if (monitor_) applyNetworkStatus(*monitor_);
}

int RvnNetBroadcastReceiver::engineNetworkType(int reachabilityStatus) {
    switch (reachabilityStatus) {
        case 1: return 2;
        case 2: return 3;
        default: return 0;
    }
}

void RvnNetBroadcastReceiver::applyNetworkStatus(const net::Reachability& monitor) {
    const int type = engineNetworkType(static_cast<int>(monitor.currentReachabilityStatus()));
    rvn::platformLog("RVN: Network Status Channged(0:no network; 1:ethernet; 2:mobile; 3:wifi) : " +
                     std::to_string(type));
    setNetworkType(type);
}

void RvnNetBroadcastReceiver::setNetworkType(int type) {
    rvn_set_network_type(type);
    applyServiceParams("params?enviroment.networkType=" + std::to_string(type));
}

void RvnNetBroadcastReceiver::applyServiceParams(const std::string& params) {
    if (!port_) return;
    getDataFrom("http://127.0.0.1:" + std::to_string(port_()) + "/control/" + params);
}

std::optional<std::string> RvnNetBroadcastReceiver::getDataFrom(const std::string& url) {
    const net::HttpResult result = net::HttpSession::syncGET(url, kRequestTimeoutSeconds);
    if (result.response.statusCode == 200) return result.response.body;
    rvn::platformLog(rvn::statusError(url, result.response.statusCode));
    return std::nullopt;
}

void RvnNetBroadcastReceiver::stop() {
    port_ = nullptr;
    if (!monitor_) return;
    foundation::NotificationCenter::defaultCenter().removeObserver(observer_);
    monitor_->stopNotifier();
    monitor_.reset();
}
