#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "engine/tools/collector/AdMonitorReport.h"
#include "engine/tools/collector/ClientStage.h"

namespace boost::asio {
class io_context;
}
namespace core::supernode {
class Context;
class Enviroment;
class MetaData;
}

namespace tools::collector {

// A channel's line to the report collector: stage reports wait in a queue
// until they are sent. Nothing sends them yet, so each queue keeps only the
// newest kMaxQueuedReports and drops the oldest; a long live channel with ad
// tags would otherwise grow for ever. Engine thread only; held by a shared
// reference.
class ReportClient {
public:
    static constexpr size_t kMaxQueuedReports = 256;  // per queue

    ReportClient(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                 core::supernode::Context& context, core::supernode::MetaData& meta);
    virtual ~ReportClient();
    ReportClient(const ReportClient&) = delete;
    ReportClient& operator=(const ReportClient&) = delete;

    bool start();
    // Drops everything queued.
    void stop();
    void sendStage(const ClientStage& stage);
    void sendAdMonitorReport(const AdMonitorReport& report);

    const std::deque<ClientStage>& queuedStages() const { return stages_; }
    const std::deque<AdMonitorReport>& queuedMonitorReports() const { return monitorReports_; }

private:
    boost::asio::io_context& ioService_;
    core::supernode::Enviroment& environment_;
    core::supernode::Context& context_;
    core::supernode::MetaData& meta_;
    std::deque<ClientStage> stages_;
    std::deque<AdMonitorReport> monitorReports_;
};

}  // namespace tools::collector
