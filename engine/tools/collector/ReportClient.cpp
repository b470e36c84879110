#include "engine/tools/collector/ReportClient.h"

#include <array>
#include <chrono>
#include <random>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/core/supernode/Url.h"
#include "engine/tools/collector/ClientTraffic.h"
#include "platform/foundation/Asio.h"

namespace tools::collector {

using namespace core::common::log_names;
using core::supernode::HttpDownloader;

namespace {

constexpr LogScope kReportClientLog{"tools::collector::ReportClient"};

constexpr const char* kReportTag = "collector::report";

template <typename Record>
void Remember(std::deque<Record>& records, const Record& record) {
    if (records.size() >= ReportClient::kMaxQueuedReports) records.pop_front();
    records.push_back(record);
}

// The monitoring vendor's check over the report's key values: 16 bits, one
// nibble at a time, low nibble first.
uint16_t MonitorCheck(const std::string& text) {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> entries{};
        for (int i = 0; i < 256; ++i) {
            uint16_t value = static_cast<uint16_t>(i << 8);
            for (int bit = 0; bit < 8; ++bit) {
                value = static_cast<uint16_t>((value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1);
            }
            entries[static_cast<size_t>(i)] = value;
        }
        return entries;
    }();
    uint16_t value = 0;
    for (unsigned char byte : text) {
        for (const unsigned nibble : {byte & 15u, static_cast<unsigned>(byte) >> 4u}) {
            value = static_cast<uint16_t>(table[nibble * 16 + (value & 15u)] ^ (value >> 4));
        }
    }
    return value;
}

std::string RandomTag() {
    static std::mt19937 random{std::random_device{}()};
    const uint32_t product = static_cast<uint32_t>(random()) * static_cast<uint32_t>(random());
    const auto seconds = static_cast<uint32_t>(core::common::GetTickMicroseconds() / 1000000);
    return core::common::FormatString("%08x%08x", product, seconds);
}

}  // namespace

ReportClient::ReportClient(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                           core::supernode::Context& context, core::supernode::MetaData& meta)
    : baseUrl("http://" + environment.GetServiceHost(core::supernode::Enviroment::kStatisticsHost)),
      ioService_(ioService),
      environment_(environment),
      context_(context),
      meta_(meta),
      timer_(std::make_unique<Timer>(ioService)) {}

ReportClient::~ReportClient() { stop(); }

bool ReportClient::start() { return true; }

bool ReportClient::stop() {
    timer_->Cancel();
    if (current_) current_->Stop();
    current_.reset();
    pending_.clear();
    return true;
}

bool ReportClient::namedReports() const { return environment_.GetSettings().playFrameStageReport; }

std::string ReportClient::VersionText() {
    return core::common::FormatString("rvn.%d.%d.%d", core::supernode::kEngineVersionMajor,
                                      core::supernode::kEngineVersionMinor, core::supernode::kEngineVersionPatch);
}

bool ReportClient::sendStage(const ClientStage& stage) {
    Remember(stages_, stage);
    Enqueue(stage);
    return true;
}

bool ReportClient::sendTraffic(const ClientTraffic& traffic) {
    Enqueue(traffic);
    return true;
}

bool ReportClient::reportStage(int32_t type, int32_t error, const std::string& address, int64_t usedTimeMicros) {
    ClientStage stage(nullptr);
    stage.type = type;
    stage.error = error;
    stage.endpoint = address;
    stage.value = usedTimeMicros;
    return sendStage(stage);
}

bool ReportClient::sendAdMonitorReport(const AdMonitorReport& report) {
    Remember(monitorReports_, report);
    Enqueue(MonitorUrl(report));
    return true;
}

std::string ReportClient::MonitorUrl(const AdMonitorReport& report) const {
    core::supernode::Url url;
    url.Parse(report.url);
    const auto vendor = url.query.find("vendor");
    if (vendor == url.query.end() || vendor->second != "kvz") return report.url;
    const std::string mapped = environment_.GetServiceHost(url.host);
    if (!mapped.empty()) url.host = mapped;
    std::string& data = url.query["data"];
    core::common::ReplaceAll(data, "ZENTO_TV_UUID_PADDING", report.uuid);
    url.query["cuid"] = report.cuid;
    url.query["rvn"] =
        core::common::FormatString("%d.%s", core::supernode::kEngineVersionNumber, report.segmentId.c_str());
    std::string checked;
    for (const char* key : {"rt", "oid", "im", "t", "data"}) {
        const auto found = url.query.find(key);
        if (found != url.query.end()) checked += found->second;
    }
    url.query["s"] = core::common::FormatString("%x", static_cast<unsigned>(MonitorCheck(checked)));
    return url.ToString();
}

void ReportClient::Enqueue(const ClientBase& record) {
    core::supernode::Url url;
    record.buildParams(*this, url);
    Enqueue(url.path + url.QueryString());
}

void ReportClient::Enqueue(std::string item) {
    if (pending_.size() >= kMaxQueuedReports) pending_.pop_front();
    pending_.push_back(std::move(item));
    sendNext();
}

void ReportClient::sendNext() {
    if (current_ || pending_.empty()) return;
    timer_->ArmFor(*this, std::chrono::microseconds(sendTimeout), &ReportClient::OnSendTimeout);
    const std::string item = std::move(pending_.front());
    pending_.pop_front();
    current_ = std::make_shared<HttpDownloader>(ioService_, this);
    current_->SetLogLabels(kReportTag, context_.GetSettings().channelId);
    std::string requestUrl;
    if (item.rfind("http://", 0) == 0) {
        requestUrl = item;
    } else if (!namedReports()) {
        requestUrl = baseUrl + item;
    } else {
        core::supernode::Url parsed;
        parsed.Parse(baseUrl + item);
        current_->SetRequestBody(parsed.QueryString().substr(parsed.query.empty() ? 0 : 1));
        current_->SetMethod("POST");
        requestUrl = baseUrl + parsed.path + "?random=" + RandomTag();
        kReportClientLog(kLogInfo, "Send report, post param(%s)", current_->RequestBody().c_str());
    }
    kReportClientLog(kLogInfo, "Send report, %d pending item(s) to url(%s)", static_cast<int>(pending_.size()),
                     requestUrl.c_str());
    current_->Start(requestUrl, false);
}

void ReportClient::OnSendTimeout() {
    if (!current_) return;
    current_->LogResult("timeout");
    current_->Stop();
    current_.reset();
    sendNext();
}

void ReportClient::OnHttpComplete(HttpDownloader* downloader) {
    if (downloader != current_.get()) {
        kReportClientLog(kLogInfo, "Expired http complete for tag(%s), channel(%s), ignore", downloader->Tag().c_str(),
                         context_.GetSettings().channelId.c_str());
        return;
    }
    // Kept alive until this handler returns.
    const std::shared_ptr<HttpDownloader> finished = std::move(current_);
    timer_->Cancel();
    kReportClientLog(kLogInfo,
                     "Report complete for tag(%s), channel(%s), url(%s), response "
                     "code(%d), details(%s), size(%d)",
                     finished->Tag().c_str(), context_.GetSettings().channelId.c_str(),
                     finished->GetTarget().url.c_str(), finished->GetResponse().responseCode,
                     finished->GetResponse().responseDetails.c_str(),
                     static_cast<int>(finished->GetResponse().responseBody.size()));
    sendNext();
}

}  // namespace tools::collector
