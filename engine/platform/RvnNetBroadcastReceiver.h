#pragma once
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/RvnPortSource.h"
#include "platform/foundation/NotificationCenter.h"

namespace net {
class Reachability;
}

// Tells the engine when the device's network changes: through the network
// type entry and through the local server's "/control/params" route. Lives
// from the wrapper's successful start until the wrapper stops. Its calls
// arrive on the main run loop, which the control request blocks briefly.
class RvnNetBroadcastReceiver {
public:
    // Starts watching at once.
    explicit RvnNetBroadcastReceiver(RvnPortSource port);
    ~RvnNetBroadcastReceiver();
    RvnNetBroadcastReceiver(const RvnNetBroadcastReceiver&) = delete;
    RvnNetBroadcastReceiver& operator=(const RvnNetBroadcastReceiver&) = delete;

    void startNetBroadcastReceiver();
    void reachabilityChanged(const foundation::Notification& notification);
    void applyNetworkStatus(const net::Reachability& monitor);
    // type: the engine's numbering, 0 none, 1 ethernet, 2 mobile, 3 Wi-Fi.
    void setNetworkType(int type);
    // Sends "key=value" parameters to the local "/control/" route.
    void applyServiceParams(const std::string& params);
    // The body of a 200 answer; nullopt (and a log line) otherwise.
    std::optional<std::string> getDataFrom(const std::string& url);
    // Forgets the engine port and stops watching; safe to call twice.
    void stop();

    // Maps the platform's reachability (0 none, 1 mobile, 2 Wi-Fi) to the
    // engine's network type.
    static int engineNetworkType(int reachabilityStatus);
    // Seconds a control request may wait for the local server.
    static constexpr double kRequestTimeoutSeconds = 10;

private:
    RvnPortSource port_;
    std::shared_ptr<net::Reachability> monitor_;
    foundation::NotificationCenter::Token observer_ = 0;
};
