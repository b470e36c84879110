#include "Classes/Data/Record/WNRecordValue.h"

#include "Classes/Helpers/WNUtitiesMethod.h"
#include "platform/foundation/Numbers.h"
#include "platform/json/JsonModel.h"

namespace WNRecordValue {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string text(const nlohmann::json* value) { return value ? jsonmodel::textOf(*value).value_or("") : std::string(); }

std::string countText(const nlohmann::json* value) {
    auto count = value ? jsonmodel::integerOf<int32_t>(*value) : std::nullopt;
    return count ? std::to_string(*count) : std::string();
}

std::string countTextOr(const nlohmann::json* value, const std::string& fallback) {
    std::string shown = countText(value);
    return shown.empty() ? fallback : shown;
}

int64_t integer(const nlohmann::json* value) { return value ? jsonmodel::integerOf<int32_t>(*value).value_or(0) : 0; }

int64_t leadingInteger(const std::string& text) {
    return foundation::leadingIntegerFromText<int32_t>(text).value_or(0);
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
            return countTextOr(member(section, "result"), "0");
    }
    return "0";
}

}  // namespace WNRecordValue
