#include "apps/demo-service/StreamInfoHandler.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/Date.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Numbers.h"
#include "platform/foundation/TimeZone.h"

namespace demo {

namespace {

DemoResponse json(int status, std::string body) {
    return DemoResponse{status, "application/json; charset=utf-8", std::move(body)};
}

// A time in the zone the scheduler's times are meant in.
std::string broadcastZoneText(foundation::Date date) {
    auto zone =
        foundation::TimeZone::named("Asia/Shanghai").value_or(foundation::TimeZone::forSecondsFromGMT(8 * 3600));
    return foundation::DateFormatter("yyyy-MM-dd HH:mm:ss", zone).string(date);
}

// "{start-Nm}" as the time N minutes before start; throws on a token whose
// N is not a number of minutes up to a year.
std::string withStartTimes(std::string text, foundation::Date start, const std::filesystem::path& file) {
    static const std::string kOpen = "{start-";
    static const std::string kClose = "m}";
    constexpr int64_t kMaxMinutes = 366 * 24 * 60;
    for (auto at = text.find(kOpen); at != std::string::npos; at = text.find(kOpen, at)) {
        const auto close = text.find(kClose, at);
        const auto minutesAt = at + kOpen.size();
        const auto digits = close == std::string::npos ? std::string() : text.substr(minutesAt, close - minutesAt);
        const auto minutes = digits.find_first_not_of("0123456789") == std::string::npos
                                 ? foundation::digitsFromText(digits)
                                 : std::nullopt;
        if (!minutes || *minutes > kMaxMinutes)
            throw std::runtime_error(file.string() +
                                     ": \"{start-\" must be followed by minutes (up to a year) and \"m}\"");
        const std::string time = broadcastZoneText(start.addingTimeInterval(-60.0 * double(*minutes)));
        text.replace(at, close + kClose.size() - at, time);
        at += time.size();
    }
    return text;
}

std::string readFixture(const std::filesystem::path& file, foundation::Date start) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("missing stream fixture " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return withStartTimes(text.str(), start, file);
}

}  // namespace

StreamInfoHandler::StreamInfoHandler(const std::filesystem::path& dataDir, const DemoClock& clock) {
    const auto folder = dataDir / "stream";
    const foundation::Date start = clock.started();
    routes_[std::string(kBasePath) + "/play2/vod"] = {"vid", readFixture(folder / "vod.json", start)};
    routes_[std::string(kBasePath) + "/play2/live"] = {"liveid", readFixture(folder / "live.json", start)};
    routes_[std::string(kBasePath) + "/carousels/stream"] = {"channelId", readFixture(folder / "station.json", start)};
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
    return json(200, route->second.second);
}

}  // namespace demo
