#include "engine/tools/collector/SupportSession.h"

#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NetworkHelper.h"
#include "engine/core/common/SteadyTimer.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/json/Json.h"
#include "engine/core/json/Reader.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/core/supernode/WebSocketClient.h"
#include "engine/tools/collector/SupportCallback.h"

namespace tools::collector {
namespace {

using namespace core::common;
using core::supernode::WebSocketClient;

constexpr LogScope kSupportSessionLog("tools::collector::SupportSession");
constexpr int kGzipLevel = 9;
constexpr size_t kLengthSize = 4;
constexpr size_t kServiceNumberWidth = 10;

int64_t NowSeconds() { return GetTickMicroseconds() / 1000000; }

void PutLength(std::string& out, size_t length) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((length >> shift) & 0xFF));
}

uint32_t GetLength(const char* data) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}

// Every usable IPv4 address of the device and the MACs of their interfaces.
void DescribeDevice(std::string& macs, std::string& ips) {
    std::vector<NetworkInterface> interfaces;
    NetworkHelper::GetNetworkInterfaces(interfaces);
    const auto join = [](std::string& list, const std::string& item) {
        if (!list.empty()) list += ",";
        list += item;
    };
    for (const NetworkInterface& record : interfaces) {
        if (record.address.empty()) continue;
        const uint32_t first = record.address.front();
        if (first == 0xFFFFFFFF || first == 0 || first == 0x7F000001) continue;
        for (const uint32_t address : record.address) join(ips, FormatIpAddress(address));
        if (!record.physicalAddress.empty() && record.physicalAddress != "00-00-00-00-00-00")
            join(macs, record.physicalAddress);
    }
}

}  // namespace

SupportSession::SupportSession(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                               SupportCallback& callback)
    : url("ws://" + environment.GetServiceHost(core::supernode::Enviroment::kLogHost) + kPath),
      openParams_(json::nullValue),
      supportOptions_(json::objectValue),
      timer_(std::make_unique<SteadyTimer>(ioService)),
      ioService_(ioService),
      environment_(environment),
      callback_(callback) {
    supportOptions_["needLogPipe"] = true;
    supportOptions_["logPipeLevel"] = 255;
    supportOptions_["logPipeLimit"] = 10000;
    supportOptions_["needCurrentProcess"] = true;
    supportOptions_["needNetworkList"] = true;
}

SupportSession::~SupportSession() { stop(true); }

bool SupportSession::IsCurrent(const WebSocketClient* client) const {
    return client != nullptr && client == websocket_.get();
}

bool SupportSession::IsConnected() const { return websocket_ && websocket_->IsOpen(); }

bool SupportSession::open(const std::shared_ptr<core::supernode::HttpConnection>& connection,
                          const json::Value& params) {
    const auto flag = [&params](const char* key, bool absent) {
        return params.isMember(key) ? params.find(key).asBool() : absent;
    };
    supportOptions_["needNetworkList"] = flag("nnl", true);
    supportOptions_["needProcessList"] = flag("npl", false);
    supportOptions_["segmentStartWithPlayer"] = flag("sswp", true);
    const std::string contact = params.find("contact").asString();
    const std::string remarks = params.find("remarks").asString();
    kSupportSessionLog(kLogInfo, "Socket client open, contact(%s), remarks(%s)", contact.c_str(), remarks.c_str());

    const bool sameAsRunning = IsConnected() && openParams_.isObject() &&
                               contact == openParams_.find("contact").asString() &&
                               remarks == openParams_.find("remarks").asString() && errorCode_ == 0 &&
                               GetTickMicroseconds() - sessionActiveTime_ < kJoinWindow;
    if (sameAsRunning) {
        if (connection) waitingRequests_.push_back(connection);
        if (!sessionId_.empty()) answerWaitingRequests();
        return true;
    }
    stop(true);
    openParams_ = params;
    errorCode_ = 0;
    if (connection) waitingRequests_.push_back(connection);
    redirectCount_ = 0;
    connect(url);
    return true;
}

bool SupportSession::stop(bool dropWaiting) {
    timer_->Cancel();
    if (websocket_) {
        websocket_->Close();
        websocket_.reset();
    }
    sessionId_.clear();
    errorCode_ = kIdle;
    if (dropWaiting) waitingRequests_.clear();
    return true;
}

void SupportSession::getState(json::Value& out) const {
    out = json::Value(json::objectValue);
    out["errorCode"] = errorCode_;
    out["serviceNumber"] = serviceNumber_;
    out["sessionActiveTime"] = json::Value(static_cast<json::Int64>(sessionActiveTime_));
    out["sessionServerTime"] = json::Value(static_cast<json::Int64>(serverTime_));
    out["sessionExpireTime"] = json::Value(static_cast<json::Int64>(expireTime_));
    out["reportInterval"] = reportInterval_;
    out["lastPipeLogTime"] = json::Value(static_cast<json::Int64>(lastPipeLogTime_));
    out["lastSubmitTime"] = json::Value(static_cast<json::Int64>(lastSubmitTime_));
    out["totalSubmitTimes"] = json::Value(static_cast<json::Int64>(totalSubmitTimes_));
}

void SupportSession::connect(const std::string& target) {
    lastPipeLogTime_ = 0;
    lastSubmitTime_ = 0;
    totalSubmitTimes_ = 0;
    WebSocketClient::Settings settings;
    settings.tag = "support::session";
    websocket_ = std::make_shared<WebSocketClient>(ioService_, this, std::move(settings));
    websocket_->Connect(target);
    sessionActiveTime_ = GetTickMicroseconds();
}

void SupportSession::OnOpen(WebSocketClient* client, int code) {
    if (!IsCurrent(client)) return;
    kSupportSessionLog(kLogInfo, "Socket client open, error code(%d)", code);
    sessionActiveTime_ = GetTickMicroseconds();
    if (code != 0) {
        errorCode_ = code;
        answerWaitingRequests();
        armTimer(TimerKind::kClose);
        return;
    }
    sendCreateRequest();
}

void SupportSession::sendCreateRequest() {
    std::string macs;
    std::string ips;
    DescribeDevice(macs, ips);
    const core::supernode::Enviroment::Settings& settings = environment_.GetSettings();
    json::Value header(json::objectValue);
    header["action"] = "createSessionRequest";
    header["deviceMac"] = macs;
    header["deviceIp"] = ips;
    header["clientTime"] = json::Value(static_cast<json::Int64>(NowSeconds()));
    header["clientVersion"] = settings.moduleVersion;
    header["appId"] = settings.externalAppId;
    header["appVersion"] = settings.externalAppVersion;
    header["appChannel"] = settings.externalAppChannel;
    header["appPackageName"] = settings.externalAppPackageName;
    header["hardwareType"] = settings.deviceType;
    header["softwareType"] = settings.osType;
    header["geo"] = environment_.ClientGeo();
    header["geoName"] = environment_.ClientGeoName();
    header["contact"] = openParams_.find("contact").asString();
    header["remarks"] = openParams_.find("remarks").asString();
    Send(header, std::string());
}

void SupportSession::Send(const json::Value& header, const std::string& body) {
    const std::string message = encodeMessage(header, body);
    websocket_->Send(true, message.data(), message.size());
}

std::string SupportSession::encodeMessage(const json::Value& header, const std::string& body) {
    const std::string text = json::toCompactString(header);
    std::string message;
    message.reserve(2 * kLengthSize + text.size() + body.size());
    PutLength(message, text.size());
    message += text;
    PutLength(message, body.size());
    message += body;
    return message;
}

bool SupportSession::decodeMessage(const char* data, size_t size, json::Value& header, std::string& body) {
    if (size < kLengthSize) return false;
    const size_t headerSize = GetLength(data);
    if (size - kLengthSize < headerSize || size - kLengthSize - headerSize < kLengthSize) return false;
    const char* headerText = data + kLengthSize;
    const size_t bodySize = GetLength(headerText + headerSize);
    if (size - 2 * kLengthSize - headerSize != bodySize) return false;
    if (!json::Reader().parse(headerText, headerText + headerSize, header, false)) header = json::Value();
    body.assign(headerText + headerSize + kLengthSize, bodySize);
    return true;
}

void SupportSession::OnMessage(WebSocketClient* client, const char* data, size_t size) {
    if (!IsCurrent(client)) return;
    sessionActiveTime_ = GetTickMicroseconds();
    json::Value header;
    std::string body;
    if (!decodeMessage(data, size, header, body)) {
        kSupportSessionLog(kLogError, "Decode socket message failed, size(%d)", static_cast<int>(size));
        return;
    }
    if (header.isMember("serverTime")) serverTime_ = header.find("serverTime").asInt64();
    if (header.isMember("expireTime")) expireTime_ = header.find("expireTime").asInt64();
    if (header.isMember("reportInterval")) {
        reportInterval_ = header.find("reportInterval").asInt();
        if (reportInterval_ < 1) reportInterval_ = 5;
    }
    const std::string action = header.find("action").asString();
    if (action == "createSessionResponse") {
        onCreateResponse(header);
        if (!redirectTo_.empty()) return;
    } else if (action != "reportLogResponse") {
        kSupportSessionLog(kLogInfo, "Socket message action(%s) not support yet", action.c_str());
        return;
    }
    if (expireTime_ < serverTime_) {
        armTimer(TimerKind::kClose);
        kSupportSessionLog(kLogInfo, "Session expired, close from action(%s)", action.c_str());
    }
}

void SupportSession::onCreateResponse(const json::Value& header) {
    errorCode_ = header.find("errorCode").asInt();
    redirectTo_ = header.find("redirectTo").asString();
    sessionId_ = header.find("sessionId").asString();
    serviceNumber_ = sessionId_;
    if (!serviceNumber_.empty() && serviceNumber_.size() < kServiceNumberWidth)
        serviceNumber_.insert(0, kServiceNumberWidth - serviceNumber_.size(), '0');
    kSupportSessionLog(
        kLogInfo,
        "Create socket session responsed, code(%d), redirect(%s), session id(%s), server time(%s), expire "
        "time(%s), interval(%d sec)",
        errorCode_, redirectTo_.c_str(), sessionId_.c_str(), FormatLocalTime(serverTime_).c_str(),
        FormatLocalTime(expireTime_).c_str(), reportInterval_);
    if (!redirectTo_.empty()) {
        if (redirectCount_ < kMaxRedirects) {
            ++redirectCount_;
            armTimer(TimerKind::kRedirect);
        } else {
            errorCode_ = kTooManyRedirects;
            answerWaitingRequests();
            armTimer(TimerKind::kClose);
        }
        return;
    }
    answerWaitingRequests();
    if (totalSubmitTimes_ == 0) {
        armTimer(TimerKind::kReport);
        sendLogReport();
    }
}

void SupportSession::OnClose(WebSocketClient* client) {
    if (!IsCurrent(client)) return;
    kSupportSessionLog(kLogInfo, "Socket client closed");
    if (sessionId_.empty()) {
        errorCode_ = kClosedWithoutSession;
        answerWaitingRequests();
    }
    stop(true);
}

void SupportSession::answerWaitingRequests() {
    json::Value state;
    getState(state);
    const std::string text = json::toCompactString(state);
    for (const auto& connection : waitingRequests_) {
        if (connection->IsOpen()) connection->SendResponse(200, "OK", "application/json; charset=utf-8", text);
    }
    waitingRequests_.clear();
}

void SupportSession::sendLogReport() {
    if (!IsConnected()) return;
    supportOptions_["logPipeTime"] = json::Value(static_cast<json::Int64>(lastPipeLogTime_));
    const json::Value options = supportOptions_;
    json::Value report(json::objectValue);
    callback_.collectSupportInfo(options, report, lastPipeLogTime_);
    json::Value header(json::objectValue);
    header["action"] = "reportLogRequest";
    header["contentEncoding"] = "gzip";
    header["clientTime"] = json::Value(static_cast<json::Int64>(NowSeconds()));
    const std::string text = json::toCompactString(report);
    std::string body;
    const int result = core::supernode::Context::GzipCompress(text.data(), text.size(), body, kGzipLevel, true);
    if (result != 0) {
        kSupportSessionLog(kLogError, "Deflate gzip submit data failed, result:%d", result);
        header["contentEncoding"] = "none";
        body = text;
    }
    lastSubmitTime_ = GetTickMicroseconds();
    ++totalSubmitTimes_;
    Send(header, body);
}

// A cancelled wait does nothing: a stopped or replaced session must not
// close, reconnect or upload on behalf of an earlier one.
void SupportSession::armTimer(TimerKind kind) {
    timer_->Cancel();
    const auto wait = kind == TimerKind::kReport ? std::chrono::microseconds(int64_t{reportInterval_} * 1000000)
                                                 : std::chrono::microseconds(1000);
    timer_->ArmFor(*this, wait, [kind](SupportSession& session) { session.onTimer(kind); });
}

void SupportSession::onTimer(TimerKind kind) {
    switch (kind) {
        case TimerKind::kReport:
            if (!IsConnected()) return;
            sendLogReport();
            armTimer(TimerKind::kReport);
            return;
        case TimerKind::kClose: stop(true); return;
        case TimerKind::kRedirect: {
            stop(false);
            const std::string target = redirectTo_ + kPath;
            kSupportSessionLog(kLogInfo, "Redirect %d times to open(%s) ...", redirectCount_, target.c_str());
            connect(target);
            return;
        }
    }
}

}  // namespace tools::collector
