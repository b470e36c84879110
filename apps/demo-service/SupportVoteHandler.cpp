#include "apps/demo-service/SupportVoteHandler.h"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "apps/demo-service/DataFiles.h"

namespace demo {

namespace {

DemoResponse jsonReply(const nlohmann::json& body) {
    return DemoResponse{200, "application/json; charset=utf-8", body.dump()};
}

std::optional<int64_t> teamNumber(const std::string& text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

SupportVoteHandler::SupportVoteHandler(const std::filesystem::path& dataDir) {
    auto file = dataDir / "user" / "updown.json";
    if (!std::filesystem::exists(file)) return;
    auto seeds = nlohmann::json::parse(DataFiles::readWhole(file), nullptr, false);
    if (!seeds.is_object() || !seeds.contains("votes") || !seeds["votes"].is_object())
        throw std::runtime_error("malformed support fixture " + file.string());
    for (const auto& [matchId, teams] : seeds["votes"].items()) {
        if (!teams.is_object()) throw std::runtime_error("malformed support counters of " + matchId);
        for (const auto& [team, count] : teams.items()) {
            auto id = teamNumber(team);
            if (!id || !count.is_number_integer()) throw std::runtime_error("malformed support counter " + team);
            votes_[matchId][*id] = count.get<int64_t>();
        }
    }
}

std::optional<DemoResponse> SupportVoteHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    auto matchId = request.queryValue("matchId");
    if (!matchId || matchId->empty()) return jsonReply({{"code", 400}, {"msg", "matchId missing"}});
    if (request.queryValue("_method") == "POST") {
        auto team = teamNumber(request.queryValue("teamId").value_or(""));
        if (!team) return jsonReply({{"code", 400}, {"msg", "teamId missing"}});
        ++votes_[*matchId][*team];
    }
    return counters(*matchId);
}

DemoResponse SupportVoteHandler::counters(const std::string& matchId) const {
    nlohmann::json competitors = nlohmann::json::array();
    if (auto match = votes_.find(matchId); match != votes_.end())
        for (const auto& [team, count] : match->second) competitors.push_back({{"id", team}, {"vote", count}});
    nlohmann::json data = {{"matchId", matchId}, {"competitors", competitors}};
    return jsonReply({{"code", 200}, {"data", data}, {"timestamp", "0"}});
}

}  // namespace demo
