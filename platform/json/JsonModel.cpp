#include "platform/json/JsonModel.h"

#include <cmath>
#include <cstdlib>

namespace jsonmodel {
namespace {

// A finite real as text: whole numbers in plain digits, others in their
// shortest form ("0.25", "1e+300").
std::string shortestText(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<int64_t>(value));
    return Json(value).dump();
}

}  // namespace

const Json* valueAtKeyPath(const Json& object, const std::string& keyPath) {
    const Json* current = &object;
    size_t start = 0;
    for (;;) {
        if (!current->is_object()) return nullptr;
        size_t dot = keyPath.find('.', start);
        std::string key = keyPath.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        auto it = current->find(key);
        if (it == current->end()) return nullptr;
        current = &*it;
        if (dot == std::string::npos) return current;
        start = dot + 1;
    }
}

std::optional<std::string> textOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: return value.get<std::string>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return value.dump();
        case Json::value_t::number_float: {
            double number = value.get<double>();
            if (!std::isfinite(number)) return std::nullopt;
            return shortestText(number);
        }
        default: return std::nullopt;
    }
}

std::optional<std::string> textAt(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto found = object.find(key);
    return found == object.end() ? std::nullopt : textOf(*found);
}

std::optional<double> realOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return value.get<double>();
        case Json::value_t::number_float: {
            double number = value.get<double>();
            return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
        }
        case Json::value_t::string: return foundation::realFromText(value.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

std::optional<bool> boolOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        // As the platform reads a flag from text: Y, y, T, t or a non-zero
        // leading integer after blanks.
        const std::string& text = value.get_ref<const std::string&>();
        size_t first = text.find_first_not_of(" \t\n");
        if (first == std::string::npos) return false;
        char c = text[first];
        if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
        return std::strtoll(text.c_str(), nullptr, 10) != 0;
    }
    return std::nullopt;
}

std::optional<Json> parse(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace jsonmodel
