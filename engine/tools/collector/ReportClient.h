#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "engine/core/supernode/HttpDownloaderListener.h"
#include "engine/tools/collector/AdMonitorReport.h"
#include "engine/tools/collector/ClientStage.h"

namespace core::common {
class SteadyTimer;
}

namespace boost::asio {
class io_context;
}
namespace core::supernode {
class Context;
class Enviroment;
class HttpDownloader;
class MetaData;
}  // namespace core::supernode

namespace tools::collector {

class ClientBase;
class ClientTraffic;

// A channel's line to the statistics host: stage, traffic and ad-monitor
// reports wait in a first-in-first-out queue and go out one request at a
// time, each given at most sendTimeout before the next one is tried. A
// failed report is dropped, not retried. The queue keeps the newest
// kMaxQueuedReports, so a collector that never answers cannot make a long
// channel grow without bound. Engine thread only; held by a shared pointer.
class ReportClient : public core::supernode::HttpDownloaderListener, public std::enable_shared_from_this<ReportClient> {
public:
    static constexpr size_t kMaxQueuedReports = 256;
    static constexpr int64_t kDefaultSendTimeout = 10000000;  // microseconds

    ReportClient(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                 core::supernode::Context& context, core::supernode::MetaData& meta);
    virtual ~ReportClient();
    ReportClient(const ReportClient&) = delete;
    ReportClient& operator=(const ReportClient&) = delete;

    bool start();
    // Drops the report being sent and everything queued.
    bool stop();
    bool sendStage(const ClientStage& stage);
    bool sendTraffic(const ClientTraffic& traffic);
    bool sendAdMonitorReport(const AdMonitorReport& report);
    // A stage report; address is "host:port" text.
    bool reportStage(int32_t type, int32_t error, const std::string& address, int64_t usedTimeMicros);
    // Sends the oldest queued report unless one is under way.
    void sendNext();
    void OnHttpComplete(core::supernode::HttpDownloader* downloader) override;

    // Stages take names and every report is posted when the engine's
    // settings ask for named reports.
    bool namedReports() const;
    // "rvn.0.9.86".
    static std::string VersionText();
    // The item an ad-monitor report queues: the monitor URL, rewritten for
    // the monitoring vendor that expects the play session's ids.
    std::string MonitorUrl(const AdMonitorReport& report) const;

    const std::deque<std::string>& pendingReports() const { return pending_; }
    // The newest stage and monitor records handed in, for the channel's
    // state and for tests; sending does not consume them.
    const std::deque<ClientStage>& recentStages() const { return stages_; }
    const std::deque<AdMonitorReport>& recentMonitorReports() const { return monitorReports_; }
    bool sending() const { return current_ != nullptr; }

    core::supernode::Enviroment& environment() const { return environment_; }
    core::supernode::Context& context() const { return context_; }
    core::supernode::MetaData& meta() const { return meta_; }

    std::string baseUrl;  // "http://" and the statistics host
    int64_t sendTimeout = kDefaultSendTimeout;

private:
    using Timer = core::common::SteadyTimer;

    void Enqueue(const ClientBase& record);
    void Enqueue(std::string item);
    void OnSendTimeout();

    boost::asio::io_context& ioService_;
    core::supernode::Enviroment& environment_;
    core::supernode::Context& context_;
    core::supernode::MetaData& meta_;
    std::unique_ptr<Timer> timer_;
    std::deque<std::string> pending_;
    std::shared_ptr<core::supernode::HttpDownloader> current_;
    std::deque<ClientStage> stages_;
    std::deque<AdMonitorReport> monitorReports_;
};

}  // namespace tools::collector
