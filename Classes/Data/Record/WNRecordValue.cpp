#include "Classes/Data/Record/WNRecordValue.h"

#include <cctype>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Classes/Helpers/WNUtitiesMethod.h"

namespace WNRecordValue {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const nlohmann::json* value) {
    if (!value) return {};
    if (value->is_string()) return value->get<std::string>();
    if (value->is_number_integer() || value->is_number_unsigned()) return value->dump();
    if (value->is_number_float()) {
        double number = value->get<double>();
        if (std::floor(number) == number && std::fabs(number) < 1e15) return std::to_string(static_cast<int64_t>(number));
        return value->dump();
    }
    if (value->is_boolean()) return value->get<bool>() ? "1" : "0";
    return {};
}

std::string textOr(const nlohmann::json* value, const std::string& fallback) {
    std::string shown = text(value);
    return shown.empty() ? fallback : shown;
}

int64_t integer(const nlohmann::json* value) {
    if (!value) return 0;
    if (value->is_number_integer()) return value->get<int64_t>();
    if (value->is_number_unsigned()) return static_cast<int64_t>(value->get<uint64_t>());
    if (value->is_number_float()) {
        double number = value->get<double>();
        if (!std::isfinite(number) || std::fabs(number) > 9e18) return 0;
        return static_cast<int64_t>(number);
    }
    if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
    if (!value->is_string()) return 0;
    const std::string& digits = value->get_ref<const std::string&>();
    size_t at = 0;
    while (at < digits.size() && std::isspace(static_cast<unsigned char>(digits[at]))) ++at;
    bool negative = false;
    if (at < digits.size() && (digits[at] == '-' || digits[at] == '+')) negative = digits[at++] == '-';
    int64_t result = 0;
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 10 - 9;
    for (; at < digits.size() && std::isdigit(static_cast<unsigned char>(digits[at])); ++at) {
        if (result > kLimit) break;  // a longer count than any match has: keep what was read
        result = result * 10 + (digits[at] - '0');
    }
    return negative ? -result : result;
}

bool isNumberZero(const nlohmann::json* value) { return value && value->is_number() && value->get<double>() == 0; }

bool isNumber(const nlohmann::json* value, int64_t number) {
    return value && value->is_number() && value->get<double>() == static_cast<double>(number);
}

std::pair<const nlohmann::json*, const nlohmann::json*> homeAndAway(const nlohmann::json& match) {
    const nlohmann::json* competitors = member(match, "competitors");
    if (!competitors || !competitors->is_array() || competitors->empty()) return {nullptr, nullptr};
    const nlohmann::json* first = &competitors->front();
    const nlohmann::json* last = &competitors->back();
    if (isNumberZero(member(*first, "ground"))) return {first, last};
    return {last, first};
}

std::string matchDate(const nlohmann::json& match) {
    const nlohmann::json* date = member(match, "startDate");
    if (!date || !date->is_string()) return {};
    return WNUtitiesMethod::formatterDateString(date->get<std::string>(), "yyyyMMdd", "yyyy-MM-dd");
}

std::string firstHalfResult(const nlohmann::json* competitor) {
    const nlohmann::json* sections = competitor ? member(*competitor, "sectionResults") : nullptr;
    if (!sections || !sections->is_array()) return "0";
    for (const auto& section : *sections) {
        const nlohmann::json* name = member(section, "section");
        if (name && name->is_string() && name->get<std::string>() == "上半场")
            return textOr(member(section, "result"), "0");
    }
    return "0";
}

}  // namespace WNRecordValue
