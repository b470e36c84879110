#include "apps/demo-service/MatchScheduleHandler.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/foundation/Calendar.h"

namespace demo {

namespace {

constexpr const char* kListPath = "/sms/ipad/v1/episodes/";
constexpr const char* kRefreshPath = "/sms/ipad/v1/refresh/episodes/";
constexpr const char* kCountPath = "/sms/ipad/v1/day/episodes/count";
constexpr const char* kStatePath = "/demo/episodes/state";

DemoResponse envelope(const nlohmann::json& data) {
    nlohmann::json body = {{"code", 200}, {"data", data}, {"timestamp", "0"}};
    return DemoResponse{200, "application/json; charset=utf-8", body.dump()};
}

DemoResponse failure(int code, const std::string& message) {
    nlohmann::json body = {{"code", code}, {"msg", message}};
    return DemoResponse{200, "application/json; charset=utf-8", body.dump()};
}

std::string dayText(int64_t days) {
    auto civil = foundation::Calendar::civilFromDays(days);
    char text[16];
    std::snprintf(text, sizeof text, "%04lld%02d%02d", static_cast<long long>(civil.year), civil.month, civil.day);
    return text;
}

// "yyyyMMdd" as days since 1970; none for anything else.
std::optional<int64_t> parseDay(const std::string& text) {
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)), day = std::stoi(text.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > foundation::Calendar::daysInMonth(year, month)) return std::nullopt;
    return foundation::Calendar::daysFromCivil(year, month, day);
}

std::string compact(const std::string& time) {
    std::string digits;
    for (char c : time)
        if (c != ':') digits += c;
    return digits;
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');)
        if (!part.empty()) parts.push_back(part);
    return parts;
}

bool isWithdrawn(const nlohmann::json& episode) { return episode.value("deleted", 0) == 1; }

}  // namespace

MatchScheduleHandler::MatchScheduleHandler(const std::filesystem::path& dataDir, const DemoClock& clock)
    : clock_(clock) {
    auto file = dataDir / "static" / "episodes.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("missing episode fixture " + file.string());
    nlohmann::json fixture = nlohmann::json::parse(in, nullptr, false);
    if (!fixture.is_object() || !fixture.contains("episodes") || !fixture["episodes"].is_array())
        throw std::runtime_error("malformed episode fixture " + file.string());
    for (const auto& episode : fixture["episodes"]) {
        if (!episode.is_object() || !episode.contains("id") || !episode["dayOffset"].is_number_integer())
            throw std::runtime_error("an episode without id or dayOffset in " + file.string());
        episodes_.push_back(episode);
    }
}

int64_t MatchScheduleHandler::today() const {
    auto now = foundation::Calendar().components(clock_.now());
    return foundation::Calendar::daysFromCivil(now.year, now.month, now.day);
}

nlohmann::json MatchScheduleHandler::served(const nlohmann::json& episode) const {
    nlohmann::json copy = episode;
    copy["matchTime"] =
        dayText(today() + episode["dayOffset"].get<int64_t>()) + compact(episode.value("time", "000000"));
    copy.erase("dayOffset");
    copy.erase("time");
    return copy;
}

// The menu's filter: the hot entry (liveType 3) lists key matches, a
// competition menu (cids) its competitions.
bool MatchScheduleHandler::selected(const nlohmann::json& episode, const DemoRequest& request) const {
    if (request.queryValue("liveType").value_or("") == "3" && episode.value("key", 0) != 1) return false;
    auto cids = split(request.queryValue("cids").value_or(""));
    if (cids.empty()) return true;
    std::string cid = episode.value("cid", "");
    return std::find(cids.begin(), cids.end(), cid) != cids.end();
}

nlohmann::json* MatchScheduleHandler::findEpisode(const std::string& id) {
    for (auto& episode : episodes_)
        if (episode["id"].dump() == id || (episode["id"].is_string() && episode["id"] == id)) return &episode;
    return nullptr;
}

DemoResponse MatchScheduleHandler::dayList(const DemoRequest& request) const {
    auto day = parseDay(request.queryValue("startDate").value_or(""));
    if (!day) return failure(400, "startDate must be yyyyMMdd");
    nlohmann::json entries = nlohmann::json::array();
    for (const auto& episode : episodes_) {
        if (today() + episode["dayOffset"].get<int64_t>() != *day || !selected(episode, request)) continue;
        entries.push_back(served(episode));
    }
    // One page holds the whole day; later pages are empty.
    auto page = request.queryValue("page").value_or("1");
    if (page != "0" && page != "1") entries = nlohmann::json::array();
    return envelope({{"entries", entries}});
}

DemoResponse MatchScheduleHandler::dayCounts(const DemoRequest& request) const {
    auto start = parseDay(request.queryValue("startDate").value_or(""));
    int span = std::atoi(request.queryValue("span").value_or("0").c_str());
    if (!start || span < 1 || span > 31) return failure(400, "startDate must be yyyyMMdd and span 1 to 31");
    nlohmann::json counts = nlohmann::json::array();
    for (int i = 0; i < span; ++i) {
        int count = 0;
        for (const auto& episode : episodes_)
            if (today() + episode["dayOffset"].get<int64_t>() == *start + i && !isWithdrawn(episode) &&
                selected(episode, request))
                ++count;
        counts.push_back(count);
    }
    return envelope({{"items", {{"counts", counts}}}});
}

DemoResponse MatchScheduleHandler::refreshed(const DemoRequest& request) {
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& id : split(request.queryValue("ids").value_or("")))
        if (auto* episode = findEpisode(id)) rows.push_back(served(*episode));
    return envelope(rows);
}

DemoResponse MatchScheduleHandler::changeState(const DemoRequest& request) {
    auto* episode = findEpisode(request.queryValue("id").value_or(""));
    if (!episode) return failure(404, "no such episode");
    if (auto status = request.queryValue("liveStatus")) {
        if (status->empty() || status->find_first_not_of("0123") != std::string::npos || status->size() != 1)
            return failure(400, "liveStatus must be 0 to 3");
        (*episode)["liveStatus"] = std::stoi(*status);
    }
    if (auto scores = request.queryValue("scores")) {
        auto values = split(*scores);
        auto& teams = (*episode)["competitors"];
        if (values.size() != 2 || !teams.is_array() || teams.size() < 2)
            return failure(400, "scores must be HOME,AWAY");
        for (size_t i = 0; i < 2; ++i) teams[i]["score"] = values[i];
    }
    return envelope(served(*episode));
}

std::optional<DemoResponse> MatchScheduleHandler::handle(const DemoRequest& request) {
    const std::string& path = request.path;
    if (path == kListPath) return dayList(request);
    if (path == kRefreshPath) return refreshed(request);
    if (path == kCountPath) return dayCounts(request);
    if (path == kStatePath) return changeState(request);
    if (path.rfind(kListPath, 0) == 0) {
        auto* episode = findEpisode(path.substr(std::string(kListPath).size()));
        if (!episode) return failure(404, "no such episode");
        return envelope(served(*episode));
    }
    return std::nullopt;
}

}  // namespace demo
