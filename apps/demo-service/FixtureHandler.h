#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// Answers the static data and user hosts from fixture files. The index
// (routes.json in the data folder) lists routes as
//   {"host": "static", "path": "/sms/ipad/v1/menus/3018", "file": "static/menus-3018.json",
//    "query": {"page": "2"}, "status": 200}
// A route answers a GET or POST on its path whose query holds every pair of
// its "query" (other parameters such as caller are ignored); among several,
// the one naming the most pairs wins. "host" only documents the host.
class FixtureHandler : public HttpHandler {
public:
    // Reads the index and every fixture; throws std::runtime_error with the
    // reason when one is missing or malformed.
    explicit FixtureHandler(const std::filesystem::path& dataDir);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;
    size_t routeCount() const { return routes_.size(); }

private:
    struct Route {
        std::string path;
        std::map<std::string, std::string> query;
        int status = 200;
        std::string body;
    };
    std::vector<Route> routes_;
};

}  // namespace demo
