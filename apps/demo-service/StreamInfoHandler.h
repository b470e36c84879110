#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "apps/demo-service/DemoClock.h"
#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The stream-scheduling host: which qualities an on-demand video
// (/sms/app/v1/play2/vod?vid=), a live broadcast (/play2/live?liveid=) or a
// station (/carousels/stream?channelId=) has, from the fixtures in
// <data>/stream/{vod,live,station}.json. "{host}" in a fixture becomes the
// request's Host, so the scheduling URLs lead back to this service's CDN;
// "{start-Nm}" becomes the time N minutes before the service's clock started
// ("yyyy-MM-dd HH:mm:ss" in Asia/Shanghai, the zone the live start time is
// meant in), so a live broadcast has been on that long whatever the hour,
// and its live bar reaches as far back at every hour of the day.
// Some identifiers ask for a failed answer instead:
//   missing     404
//   empty-data  {"data": {}}
//   array       []
//   not-json    a text that is not JSON
//   late        no answer at all (the client's time-out)
class StreamInfoHandler : public HttpHandler {
public:
    static constexpr const char* kBasePath = "/sms/app/v1";

    // Throws std::runtime_error when a fixture is missing or names a start
    // time it cannot have.
    StreamInfoHandler(const std::filesystem::path& dataDir, const DemoClock& clock);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    // path -> (identifier parameter, fixture body)
    std::map<std::string, std::pair<std::string, std::string>> routes_;
};

}  // namespace demo
