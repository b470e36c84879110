#include "engine/tools/collector/ReportClient.h"

namespace tools::collector {

ReportClient::ReportClient(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                           core::supernode::Context& context, core::supernode::MetaData& meta)
    : ioService_(ioService), environment_(environment), context_(context), meta_(meta) {}

ReportClient::~ReportClient() = default;

bool ReportClient::start() { return true; }

void ReportClient::stop() { stages_.clear(); }

void ReportClient::sendStage(const ClientStage& stage) { stages_.push_back(stage); }

void ReportClient::sendAdMonitorReport(const AdMonitorReport& report) { monitorReports_.push_back(report); }

}  // namespace tools::collector
