#include "apps/demo-service/ServerTimeHandler.h"

#include <chrono>
#include <string>

namespace demo {

std::optional<DemoResponse> ServerTimeHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return DemoResponse{200, "application/json; charset=utf-8", "{\"stime\":" + std::to_string(seconds) + "}"};
}

}  // namespace demo
