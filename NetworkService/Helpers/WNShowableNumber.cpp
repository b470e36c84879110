#include "NetworkService/Helpers/WNShowableNumber.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Numbers.h"

namespace {

constexpr double kShowableLimit = 1e12;

// A text counts by the integer it starts with, as the service's own clients
// read it: "2(4)" is 2, "1e3" is 1 and "0x10" is 0, never 1000 or 16.
std::optional<double> numberOf(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    auto leading = foundation::leadingDigitsFromText(value.get_ref<const std::string&>());
    if (!leading) return std::nullopt;
    return static_cast<double>(*leading);
}

}  // namespace

bool isShowableNumber(double value) { return std::isfinite(value) && value >= 0 && value < kShowableLimit; }

std::optional<int64_t> showableCountOf(const nlohmann::json& value) {
    auto number = numberOf(value);
    if (!number || !isShowableNumber(*number)) return std::nullopt;
    return foundation::integerFromReal<int64_t>(*number);
}
