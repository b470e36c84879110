#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/protocol/base/Timer.h"
#include "engine/protocol/rtmfp/ManagerImpl.h"

namespace core::supernode {
class HttpDownloader;
}

namespace protocol::rtmfp {

// Discovery over HTTP: the selector names the RTMFP server and the gather
// server; once the server connection is up, a periodic heartbeat to the
// gather server brings peer ids. Failed requests are retried with a growing
// delay. Engine thread only.
class ManagerImplv1 : public core::supernode::HttpDownloaderListener, public ManagerImpl {
public:
    static constexpr uint32_t kDefaultHeartbeatInterval = 30000;  // ms
    static constexpr int64_t kMinDelay = 5;                       // ms; also the redirect retry
    static constexpr int64_t kFailureDelayStep = 3000;            // ms per failure in a row
    static constexpr int64_t kMaxDelay = 120000;                  // ms; also after a refusal

    // Result codes of the answer parsers.
    enum Result : int { kDone = 0, kAgainNow = -1, kFailed = -2, kRefused = -3 };

    // A parse code no rule covers: the requests stop until the next Open.
    class StopTask {};

    explicit ManagerImplv1(Manager& owner);
    ~ManagerImplv1() override;

    void OnHttpComplete(core::supernode::HttpDownloader* download) override;
    void on_open() override;
    bool init() override;

    // The request the manager state calls for.
    void dispatch_task();
    void schedule_task(int64_t delay);
    // The wait of schedule_task ended (a cancelled wait makes no call).
    void on_task_timer();
    bool handle_result(int code);
    int parse_selector_response(const core::supernode::HttpDownloader& download);
    int parse_gather_response(const core::supernode::HttpDownloader& download);

    std::shared_ptr<core::supernode::HttpDownloader> download;
    base::Timer timer;
    uint32_t fail_count = 0;
    std::string rtmfp_server;
    std::string selector_host;
    std::string gather_host;
    uint32_t heartbeat_interval = kDefaultHeartbeatInterval;  // ms
    int64_t scheduled_delay = -1;                             // ms of the wait armed last; -1 none yet

private:
    std::string SelectorUrl() const;
    std::string HeartbeatUrl() const;
};

}  // namespace protocol::rtmfp
