#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/demo-service/DemoClock.h"
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The live schedule of the static data host, built at serve time around the
// service's own today from <data>/static/episodes.json (each episode names its
// day as an offset from today), so the hall has matches whatever day it runs:
//   /sms/ipad/v1/episodes/?startDate=yyyyMMdd[&cids=..][&liveType=3]  a day's list
//   /sms/ipad/v1/episodes/<id>                                          one episode
//   /sms/ipad/v1/refresh/episodes/?ids=1,2                              their current state
//   /sms/ipad/v1/day/episodes/count?startDate=yyyyMMdd&span=N           counts per day
// and one command, so a poll can be seen to change something:
//   /demo/episodes/state?id=N[&liveStatus=S][&scores=HOME,AWAY]
class MatchScheduleHandler : public HttpHandler {
public:
    // Throws std::runtime_error when the fixture is missing or malformed.
    // The clock must outlive the handler.
    MatchScheduleHandler(const std::filesystem::path& dataDir, const DemoClock& clock);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    // The episode as served: matchTime from its day offset, helper keys removed.
    nlohmann::json served(const nlohmann::json& episode) const;
    bool selected(const nlohmann::json& episode, const DemoRequest& request) const;
    nlohmann::json* findEpisode(const std::string& id);
    DemoResponse dayList(const DemoRequest& request) const;
    DemoResponse dayCounts(const DemoRequest& request) const;
    DemoResponse refreshed(const DemoRequest& request);
    DemoResponse changeState(const DemoRequest& request);
    // Days since 1970-01-01 of the service's today (local time).
    int64_t today() const;

    std::vector<nlohmann::json> episodes_;
    const DemoClock& clock_;
};

}  // namespace demo
