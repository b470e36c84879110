#include "apps/demo-service/CdnPacing.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace demo {
namespace {

// A whole number from 0 to most, or nothing.
std::optional<int64_t> wholeNumber(const std::optional<std::string>& value, int64_t most) {
    if (!value || value->empty()) return std::nullopt;
    char* end = nullptr;
    const long long parsed = std::strtoll(value->c_str(), &end, 10);
    if (*end != '\0' || parsed < 0 || parsed > most) return std::nullopt;
    return parsed;
}

DemoResponse jsonReply(int status, const nlohmann::json& body) {
    return DemoResponse{status, "application/json; charset=utf-8", body.dump(), {}};
}

}  // namespace

DemoResponse CdnPacing::control(const DemoRequest& request) {
    const auto rate = wholeNumber(request.queryValue("rate"), kMaxRate);
    if (!rate) return jsonReply(400, {{"error", "rate must be a whole number of bytes per second"}});
    std::optional<int64_t> count = -1;
    if (request.queryValue("count")) count = wholeNumber(request.queryValue("count"), 1000000);
    if (!count) return jsonReply(400, {{"error", "count must be a whole number from 0 to 1000000"}});
    const bool off = *rate == 0 || *count == 0;
    bytesPerSecond_ = off ? 0 : *rate;
    count_ = off ? -1 : static_cast<int>(*count);
    return jsonReply(200, {{"rate", bytesPerSecond_}, {"remaining", count_}});
}

void CdnPacing::apply(DemoResponse& reply) {
    if (bytesPerSecond_ <= 0) return;
    reply.bytesPerSecond = bytesPerSecond_;
    if (count_ > 0 && --count_ == 0) {
        bytesPerSecond_ = 0;
        count_ = -1;
    }
}

}  // namespace demo
