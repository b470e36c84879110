#include "NetworkService/Helpers/WNShowableNumber.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Numbers.h"

namespace {

constexpr double kShowableLimit = 1e12;

std::optional<double> numberOf(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return std::nullopt;
    const auto& text = value.get_ref<const std::string&>();
    if (auto whole = foundation::realFromText(text)) return whole;
    if (auto leading = foundation::leadingDigitsFromText(text)) return static_cast<double>(*leading);
    return std::nullopt;
}

}  // namespace

bool isShowableNumber(double value) { return std::isfinite(value) && value >= 0 && value < kShowableLimit; }

std::optional<int64_t> showableCountOf(const nlohmann::json& value) {
    auto number = numberOf(value);
    if (!number || !isShowableNumber(*number)) return std::nullopt;
    return foundation::integerFromReal<int64_t>(*number);
}
