#include "apps/demo-service/StreamInfoHandler.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/TimeZone.h"

namespace demo {

namespace {

std::string readFixture(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("missing stream fixture " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

DemoResponse json(int status, std::string body) {
    return DemoResponse{status, "application/json; charset=utf-8", std::move(body)};
}

// The service's today as "yyyy-MM-dd" in the zone the scheduler's times are
// meant in, so a broadcast that began at a time of today began hours ago,
// whatever day the demo runs.
std::string todayInBroadcastZone(foundation::Date now) {
    auto zone =
        foundation::TimeZone::named("Asia/Shanghai").value_or(foundation::TimeZone::forSecondsFromGMT(8 * 3600));
    return foundation::DateFormatter("yyyy-MM-dd", zone).string(now);
}

std::string withToday(std::string text, foundation::Date now) {
    static const std::string kToday = "{today}";
    const std::string today = todayInBroadcastZone(now);
    for (auto at = text.find(kToday); at != std::string::npos; at = text.find(kToday, at + today.size()))
        text.replace(at, kToday.size(), today);
    return text;
}

}  // namespace

StreamInfoHandler::StreamInfoHandler(const std::filesystem::path& dataDir, const DemoClock& clock) : clock_(clock) {
    const auto folder = dataDir / "stream";
    routes_[std::string(kBasePath) + "/play2/vod"] = {"vid", readFixture(folder / "vod.json")};
    routes_[std::string(kBasePath) + "/play2/live"] = {"liveid", readFixture(folder / "live.json")};
    routes_[std::string(kBasePath) + "/carousels/stream"] = {"channelId", readFixture(folder / "station.json")};
}

std::optional<DemoResponse> StreamInfoHandler::handle(const DemoRequest& request) {
    auto route = routes_.find(request.path);
    if (route == routes_.end()) return std::nullopt;
    const std::string identifier = request.queryValue(route->second.first).value_or("");
    if (identifier == "missing") return json(404, R"({"code": 404, "msg": "no such resource"})");
    if (identifier == "empty-data") return json(200, R"({"code": 200, "data": {}})");
    if (identifier == "array") return json(200, "[]");
    if (identifier == "not-json") return DemoResponse{200, "text/html", "<html>busy</html>"};
    if (identifier == "late") {
        DemoResponse reply;
        reply.withheld = true;
        return reply;
    }
    // "{host}" in the fixture becomes the request's Host as the reply goes out.
    return json(200, withToday(route->second.second, clock_.now()));
}

}  // namespace demo
