#pragma once
#include <string>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The web page of one rank list: /rank/<cid>/<toplistId> answers a small
// HTML table of clubs or players with their figures.
class RankPageHandler : public HttpHandler {
public:
    static constexpr const char* kPathPrefix = "/rank/";

    std::optional<DemoResponse> handle(const DemoRequest& request) override;
};

}  // namespace demo
