#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace net {
class Reachability;
}

namespace veltra {

// The device's network as the send queues see it, kept from a
// reachability monitor; a network that comes back asks for the
// configuration and wakes the offline cache.
class ConUtil {
public:
    static constexpr int32_t kNoNetwork = -1;
    static constexpr int32_t kMobile = 0;
    static constexpr int32_t kWifi = 1;

    static ConUtil& sharedConUtil();
    ConUtil();
    ~ConUtil();
    ConUtil(const ConUtil&) = delete;
    ConUtil& operator=(const ConUtil&) = delete;

    // Synchronous GET of url + "?" + param with a 10-second time-out: the
    // body whatever the status, or nothing when the request failed.
    static std::optional<std::string> URLReq(const std::string& url, const std::string& param);

    // Starts watching the internet connection (on the calling thread's run
    // loop) and takes its status at once.
    void setNotify();
    void updNetStatus(net::Reachability& monitor);
    void updConfInfo();

    // -1 no network or unknown, 0 mobile data, 1 Wi-Fi. Read without a lock
    // by the send queues.
    int32_t nwStatus() const { return nwStatus_.load(); }

private:
    std::atomic<int32_t> nwStatus_{0};
    std::shared_ptr<net::Reachability> iRchbly;
    uint64_t observerToken_ = 0;
    bool observing_ = false;
};

// The send queues' view of the network: ConUtil's nwStatus.
int32_t networkStatus();

}  // namespace veltra
