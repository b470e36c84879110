// The download routes and the small side routes: the remote-support session,
// the speed test, the log pipe, the cross-domain policy and the two test pages.
#include <algorithm>

#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/LogPipe.h"
#include "engine/logic/download/HttpManager.h"
#include "engine/tools/collector/SupportSession.h"
#include "engine/tools/speedtest/SpeedTest.h"

namespace core::entrance {

using namespace core::common::log_names;
using supernode::HttpConnection;

namespace {

// Its lines still name the class by the folder it grew up in.
constexpr LogScope kHlsServerDownloadRoutesLog{"core::supernode::HlsServer"};

int64_t NumberParam(const HttpConnection& connection, const char* key, int64_t fallback) {
    int64_t value = fallback;
    const auto found = connection.GetRequest().params.find(key);
    if (found != connection.GetRequest().params.end() && !common::ParseDecimal64(found->second, value))
        value = fallback;
    return value;
}

constexpr const char* kCrossDomainPolicy =
    "<?xml version=\"1.0\"?>\r\n<cross-domain-policy><allow-access-from domain=\"*\" /></cross-domain-policy>";

}  // namespace

void HlsServer::AnswerDownloadState(HttpConnection* connection, int code, const std::string& message) {
    json::Value reply(json::objectValue);
    reply["state"]["code"] = code;
    reply["state"]["msg"] = message;
    SendJson(connection, reply, kJsonUtf8);
}

bool HlsServer::ServeDownloadAdd(HttpConnection* connection) {
    json::Value params;
    QueryToJson(*connection, params);
    const std::string url = PlayUrlOf(*connection);
    kHlsServerDownloadRoutesLog(kLogInfo, "Add download task  %s", connection->GetRequest().url.c_str());
    if (params.find("taskid").asString().empty()) {
        std::string path = params.find("filepath").asString();
        common::File::ToUnixPath(path);
        params["taskid"] = common::MD5::HexString(path);
    }
    std::string message;
    const int code = downloads_->AddTask(url, params, connection->GetRequest().path == "/download/readd", message);
    AnswerDownloadState(connection, code, message);
    return true;
}

bool HlsServer::ServeDownloadAction(const std::string& action, HttpConnection* connection) {
    json::Value params;
    QueryToJson(*connection, params);
    kHlsServerDownloadRoutesLog(kLogInfo, "Do download action, params: %s", connection->GetRequest().url.c_str());
    const std::string taskid = params.find("taskid").asString();
    if (downloads_->DoAction(action, taskid, params)) {
        AnswerDownloadState(connection, 1, " successes");
    } else if (taskid.empty() && action != "deleteall") {
        AnswerDownloadState(connection, 0, " failed: no task id");
    } else {
        AnswerDownloadState(connection, 0, " failed");
    }
    return true;
}

bool HlsServer::ServeDownloadOffline(HttpConnection* connection) {
    connection->SendResponse(200, "OK", kJsonUtf8, "{}");
    return true;
}

bool HlsServer::ServeDownloadOnline(HttpConnection* connection) { return ServeDownloadOffline(connection); }

bool HlsServer::ServeSupportStop(HttpConnection* connection) {
    supportSession_->stop(true);
    json::Value reply(json::objectValue);
    reply["errorCode"] = 0;
    SendJson(connection, reply, kJsonUtf8);
    return true;
}

// The session answers the request once it knows its state.
bool HlsServer::ServeSupportOpen(HttpConnection* connection) {
    json::Value params(json::objectValue);
    for (const auto& [key, value] : connection->GetRequest().params) params[key] = value;
    supportSession_->open(connection->shared_from_this(), params);
    return true;
}

bool HlsServer::ServeSpeedStart(HttpConnection* connection) {
    constexpr int64_t kMostNodes = 6;
    const auto size = static_cast<int32_t>(NumberParam(*connection, "size", 2));
    const auto timeout = static_cast<int32_t>(NumberParam(*connection, "timeout", 100));
    const auto nodes = static_cast<int32_t>(std::min(NumberParam(*connection, "node", kMostNodes), kMostNodes));
    speedTest_->start(size, timeout, nodes);
    AnswerSpeedTest(connection);
    return true;
}

bool HlsServer::ServeSpeedResult(HttpConnection* connection) {
    const std::string format = connection->Param("format", "");
    connection->SendResponse(200, "OK", format == "json" ? "application/json" : "text/xml",
                             speedTest_->getResult(format));
    return true;
}

bool HlsServer::ServeSpeedStop(HttpConnection* connection) {
    speedTest_->stop();
    AnswerSpeedTest(connection);
    return true;
}

void HlsServer::AnswerSpeedTest(HttpConnection* connection) {
    json::Value reply(json::objectValue);
    reply["result"] = "success";
    SendJson(connection, reply, "application/json");
}

bool HlsServer::ServeLogPipe(HttpConnection* connection) {
    json::Value reply(json::objectValue);
    reply["errorCode"] = 0;
    json::Value& results = reply["results"];
    results = json::Value(json::arrayValue);
    if (logPipe_) {
        int64_t newestTime = NumberParam(*connection, "time", 0);
        logPipe_->QueryRecords(NumberParam(*connection, "id", 0), NumberParam(*connection, "time", 0),
                               static_cast<uint32_t>(NumberParam(*connection, "level", 254)),
                               connection->Param("tags", ""), connection->Param("filter", ""),
                               static_cast<int>(NumberParam(*connection, "limit", 1)), newestTime, results);
    }
    SendJson(connection, reply, "application/json");
    return true;
}

bool HlsServer::ServeLogText(HttpConnection* connection) {
    std::string text;
    if (logPipe_) {
        logPipe_->QueryText(NumberParam(*connection, "time", 0),
                            static_cast<uint32_t>(NumberParam(*connection, "level", 254)),
                            connection->Param("tags", ""), connection->Param("filter", ""),
                            static_cast<int>(NumberParam(*connection, "limit", 1)), text);
    }
    connection->SetCompress(NumberParam(*connection, "compress", 1) != 0);
    connection->SendResponse(200, "OK", "text/plain; charset=utf-8", text);
    return true;
}

bool HlsServer::ServeCrossDomain(HttpConnection* connection) {
    connection->SendResponse(200, "OK", "text/xml", kCrossDomainPolicy);
    return true;
}

bool HlsServer::ServeShowPlayer(HttpConnection* connection) {
    std::string enc = connection->Param("enc", "");
    std::string url = connection->Param("url", "");
    if (url.empty()) {
        enc = "raw";
        url = "http://" + environment_.GetServiceHost(supernode::Enviroment::kLiveSchedulerHost) + "/live/sample";
    }
    connection->SendResponse(
        200, "OK", "text/html",
        common::FormatString(
            "<html><head></head><body width='100%%' height='100%%' style='margin:0;border:0;'>\t<video "
            "controls autoplay='autoplay' width='100%%' height='100%%' src='/play?enc=%s&url=%s' "
            "autoplay='autoplay'></video></body></html>",
            common::UrlEncode(enc).c_str(), common::UrlEncode(url).c_str()));
    return true;
}

bool HlsServer::ServeShowConsole(HttpConnection* connection) {
    // Only this engine's own read-only pages: a console framed from another
    // site could drive the local API with the browser's help.
    static const char* const kPage =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
        "<title>RVN Console</title></head><body style=\"margin:0;\">"
        "<ul>"
        "<li><a href=\"/state/current\">/state/current</a></li>"
        "<li><a href=\"/state/downloads\">/state/downloads</a></li>"
        "<li><a href=\"/state/config\">/state/config</a></li>"
        "<li><a href=\"/log/text?limit=1000\">/log/text</a></li>"
        "</ul></body></html>";
    connection->SendResponse(200, "OK", "text/html", kPage);
    return true;
}

}  // namespace core::entrance
