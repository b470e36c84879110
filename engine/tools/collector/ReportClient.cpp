#include "engine/tools/collector/ReportClient.h"

namespace tools::collector {

ReportClient::ReportClient(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                           core::supernode::Context& context, core::supernode::MetaData& meta)
    : ioService_(ioService), environment_(environment), context_(context), meta_(meta) {}

ReportClient::~ReportClient() = default;

bool ReportClient::start() { return true; }

namespace {

template <typename Report>
void Enqueue(std::deque<Report>& queue, const Report& report) {
    if (queue.size() >= ReportClient::kMaxQueuedReports) queue.pop_front();
    queue.push_back(report);
}

}  // namespace

void ReportClient::stop() {
    stages_.clear();
    monitorReports_.clear();
}

void ReportClient::sendStage(const ClientStage& stage) { Enqueue(stages_, stage); }

void ReportClient::sendAdMonitorReport(const AdMonitorReport& report) { Enqueue(monitorReports_, report); }

}  // namespace tools::collector
