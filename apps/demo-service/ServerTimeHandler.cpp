#include "apps/demo-service/ServerTimeHandler.h"

#include <cmath>
#include <string>

namespace demo {

std::optional<DemoResponse> ServerTimeHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    const auto seconds = static_cast<long long>(std::floor(clock_.now().secondsSince1970));
    return DemoResponse{200, "application/json; charset=utf-8", "{\"stime\":" + std::to_string(seconds) + "}"};
}

}  // namespace demo
