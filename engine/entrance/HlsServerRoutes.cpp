// The route table of the local HTTP API and the handlers this build does not
// serve yet.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <string_view>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/RTSPServerFilter.h"

namespace core::entrance {

using namespace core::common::log_names;

namespace {

constexpr LogScope kHlsServerRoutesLog{"core::entrance::HlsServer"};

}  // namespace

using supernode::HttpConnection;

namespace {

// Prefix rows in the table end in a slash, so "/play/slices/a.ts" matches while "/play/slices"
// does not; an exact row such as "/play/stop" does not take "/play/stop/x".
enum class Match { kExact, kPrefix };

// One row of the table. The view in path points at a string literal, which lives as long as the
// program, and the result of serve becomes the result of the whole request.
struct Route {
    std::string_view path;
    Match match;
    bool (*serve)(HlsServer& server, HttpConnection* connection);
};

// Makes a plain function from a member handler. The handler is a template argument, fixed at
// compile time, so each instance fits the table's function pointer; the lambdas without captures
// convert to the same type when an action name must be added.
template <bool (HlsServer::*Handler)(HttpConnection*)>
bool Call(HlsServer& server, HttpConnection* connection) {
    return (server.*Handler)(connection);
}

// Paths are compared case-sensitively; the first matching row wins.
const Route kRoutes[] = {
    {"/play", Match::kExact, Call<&HlsServer::ServePlay>},
    {"/play/stop", Match::kExact, Call<&HlsServer::ServePlayStop>},
    {"/play/pause", Match::kExact, Call<&HlsServer::ServePlayPause>},
    {"/play/resume", Match::kExact, Call<&HlsServer::ServePlayResume>},
    {"/play/slice", Match::kExact, Call<&HlsServer::ServePlaySlice>},
    {"/play/slices/", Match::kPrefix, Call<&HlsServer::ServePlaySlice>},
    {"/play/file", Match::kExact, Call<&HlsServer::ServePlayFile>},
    {"/play/cache", Match::kExact, Call<&HlsServer::ServePlayCache>},
    {"/play/caches/", Match::kPrefix, Call<&HlsServer::ServePlayCache>},
    {"/play/local", Match::kExact, Call<&HlsServer::ServePlayLocal>},
    {"/play/locals/", Match::kPrefix, Call<&HlsServer::ServePlayLocal>},
    {"/control/params", Match::kExact, Call<&HlsServer::ServeControlParams>},
    {"/show-player", Match::kExact, Call<&HlsServer::ServeShowPlayer>},
    {"/show-console", Match::kExact, Call<&HlsServer::ServeShowConsole>},
    {"/rvn", Match::kExact, Call<&HlsServer::ServeShowConsole>},
    {"/crossdomain.xml", Match::kExact, Call<&HlsServer::ServeCrossDomain>},
    {"/log/pipe", Match::kExact, Call<&HlsServer::ServeLogPipe>},
    {"/log/text", Match::kExact, Call<&HlsServer::ServeLogText>},
    {"/state/ok", Match::kExact, Call<&HlsServer::ServeStateOk>},
    {"/state/all", Match::kExact, Call<&HlsServer::ServeStateAll>},
    {"/state/current", Match::kExact, Call<&HlsServer::ServeStateCurrent>},
    {"/state/downloads", Match::kExact, Call<&HlsServer::ServeStateDownloads>},
    {"/state/play", Match::kExact, Call<&HlsServer::ServeStatePlay>},
    {"/state/list", Match::kExact, Call<&HlsServer::ServeStateList>},
    {"/state/resource", Match::kExact, Call<&HlsServer::ServeStateResource>},
    {"/state/config", Match::kExact, Call<&HlsServer::ServeStateConfig>},
    {"/report/traffic", Match::kExact, Call<&HlsServer::ServeReportTraffic>},
    {"/report/common", Match::kExact, Call<&HlsServer::ServeReportCommon>},
    {"/download/add", Match::kExact, Call<&HlsServer::ServeDownloadAdd>},
    {"/download/readd", Match::kExact, Call<&HlsServer::ServeDownloadAdd>},
    {"/download/pause", Match::kExact,
     [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("pause", c); }},
    {"/download/resume", Match::kExact,
     [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("resume", c); }},
    {"/download/prefer", Match::kExact,
     [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("prefer", c); }},
    {"/download/up", Match::kExact, [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("up", c); }},
    {"/download/down", Match::kExact, [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("down", c); }},
    {"/download/remove", Match::kExact,
     [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("remove", c); }},
    {"/download/delete", Match::kExact,
     [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("delete", c); }},
    {"/download/deleteall", Match::kExact,
     [](HlsServer& s, HttpConnection* c) { return s.ServeDownloadAction("deleteall", c); }},
    {"/download/offline", Match::kExact, Call<&HlsServer::ServeDownloadOffline>},
    {"/download/online", Match::kExact, Call<&HlsServer::ServeDownloadOnline>},
    {"/support/open", Match::kExact, Call<&HlsServer::ServeSupportOpen>},
    {"/support/stop", Match::kExact, Call<&HlsServer::ServeSupportStop>},
    {"/support/state", Match::kExact, Call<&HlsServer::ServeSupportState>},
    {"/speed/start", Match::kExact, Call<&HlsServer::ServeSpeedStart>},
    {"/speed/result", Match::kExact, Call<&HlsServer::ServeSpeedResult>},
    {"/speed/stop", Match::kExact, Call<&HlsServer::ServeSpeedStop>},
};

// Lengths first: most rows differ from the path in length alone.
bool Matches(const Route& route, std::string_view path) {
    if (route.match == Match::kExact) return path == route.path;
    return path.starts_with(route.path);
}

// ":<port>" after a host, or nothing.
bool IsPortSuffix(std::string_view text) {
    int64_t port = 0;
    return text.empty() || (text[0] == ':' && common::ParseDecimal64(text.substr(1), port) && port <= 65535);
}

bool IsIpv4Address(const std::string& text) {
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

bool IsRtspRequest(const HttpConnection& connection) {
    // Looks for the name anywhere in the protocol text, so the version that follows it does not
    // matter.
    return connection.GetRequest().protocol.find("RTSP") != std::string::npos;
}

}  // namespace

// A web page that reaches this server through a name of its own (DNS
// rebinding) sends that name, so a name other than "localhost" is refused.
// An IP address is what local programs and the diagnostic clients on the
// device's network (the server listens on every interface) send, and
// HTTP/1.0 clients send no Host at all: both are answered.
bool HlsServer::IsAcceptedHost(const std::string& host) {
    if (host.empty()) return true;
    // An IPv6 address is in brackets because it has colons of its own. For "[::1]:8080" the
    // closing bracket is at 4, ":8080" is checked as the port, and "::1" goes to inet_pton.
    if (host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos || !IsPortSuffix(std::string_view(host).substr(close + 1))) return false;
        in6_addr address{};
        return inet_pton(AF_INET6, host.substr(1, close - 1).c_str(), &address) == 1;
    }
    const size_t colon = host.find(':');
    // Without a colon the whole host is the name, since substr(0, npos) takes everything.
    // "localhost:8080" splits at 9 into "localhost" and ":8080"; an unbracketed "::1" splits at 0,
    // leaves an empty name and is refused.
    if (colon != std::string::npos && !IsPortSuffix(std::string_view(host).substr(colon))) return false;
    const std::string name = host.substr(0, colon);
    return common::CompareString(name, "localhost", true) == 0 || IsIpv4Address(name);
}

// Decodes the play URL once and keeps it in routed_ and routedPlayUrl_ while the request is
// handled, so that PlayUrlOf need not repeat the work. The result tells the caller whether the
// request was taken.
bool HlsServer::HandleRequest(HttpConnection* connection) {
    routed_ = connection;
    routedPlayUrl_ = DecodePlayUrlParam(connection->GetRequest().params);
    // The refusal is tried first and counts as taken, so no route runs once a 414 has been sent.
    const bool taken = RefuseOverlongPlayUrl(*connection) || RouteRequest(connection);
    // PlayUrlOf compares addresses, so the pointer must not outlive the request: a later
    // connection at the same address would otherwise be given this one's URL.
    routed_ = nullptr;
    routedPlayUrl_ = {};
    return taken;
}

// Goes from the protocol to the path: RTSP requests go to the stream filter, the others must name
// an accepted host, then "/stream" paths are split off, and the table decides the rest.
bool HlsServer::RouteRequest(HttpConnection* connection) {
    if (IsRtspRequest(*connection)) return streamFilter_->HandleRtspRequest(connection);
    const std::string host = connection->Header("host");
    if (!IsAcceptedHost(host)) {
        // The log line names path, client and host, so that a local program turned away for the
        // name it used can be recognised.
        kHlsServerRoutesLog(kLogError, "Refuse request uri(%s) from(%s) for host(%s)",
                            connection->GetRequest().path.c_str(), connection->ClientAddress().c_str(), host.c_str());
        connection->SendResponse(403, "Forbidden", "text/plain", "403 - Forbidden");
        return true;
    }
    // Compares the first seven characters only, so "/stream", "/stream/a" and "/streams" all go to
    // the filter. A shorter path is simply unequal, because compare stops at its end.
    if (connection->GetRequest().path.compare(0, 7, "/stream") == 0) return ServeStream(connection);
    // The method is not looked at: every route reads its query alone.
    for (const Route& route : kRoutes) {
        // The first matching row settles the request: its result is returned as it is, even when
        // false, and no later row is tried.
        if (Matches(route, connection->GetRequest().path)) return route.serve(*this, connection);
    }
    // Nothing has been sent at this point; false leaves the answer to the caller.
    kHlsServerRoutesLog(kLogInfo, "Request uri(%s) not support now", connection->GetRequest().path.c_str());
    return false;
}

// Every route that reads a URL reads it the same way: a parameter that holds
// more than any URL is refused here, once, whatever the route or protocol.
bool HlsServer::RefuseOverlongPlayUrl(HttpConnection& connection) {
    // The flag was set by DecodePlayUrlParam before this call. A URL that is short enough, missing
    // or merely not inflatable leaves it false and the request goes on to routing.
    if (!routedPlayUrl_.tooLong) return false;
    kHlsServerRoutesLog(kLogError, "Refuse request uri(%s) from(%s), its url parameter inflates past %d bytes",
                        connection.GetRequest().path.c_str(), connection.ClientAddress().c_str(),
                        static_cast<int>(HttpConnection::kMaxUrlSize));
    HttpConnection::HeaderMap headers;
    // An RTSP client matches its answers by their sequence number.
    if (IsRtspRequest(connection)) headers["CSeq"] = connection.Header("cseq");
    connection.SendResponseWithHeaders(414, "URI Too Long", "text/plain", "414 - URI Too Long", headers);
    return true;
}

// The same limit holds for each connection, because the routes take their input from the query and
// a body has no bearing on the answer.
int64_t HlsServer::MaxBodySize(const HttpConnection&) const { return kMaxIgnoredBodySize; }

// Reached only from the "/stream" test in RouteRequest, not through the table, and so after the
// host has been accepted.
bool HlsServer::ServeStream(HttpConnection* connection) { return streamFilter_->HandleStreamRequest(connection); }

}  // namespace core::entrance
