#include "platform/json/JsonModel.h"

#include <cmath>
#include <cstdlib>

namespace jsonmodel {
namespace {

std::string shortestText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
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
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_integer()) return value.dump();
    if (value.is_number_float()) return shortestText(value.get<double>());
    if (value.is_boolean()) return std::string(value.get<bool>() ? "1" : "0");
    return std::nullopt;
}

std::optional<int64_t> integerOf(const Json& value) {
    if (value.is_number_unsigned()) {
        uint64_t n = value.get<uint64_t>();
        return n > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(n);
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return std::nullopt;
        return static_cast<int64_t>(d);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return std::strtoll(value.get_ref<const std::string&>().c_str(), nullptr, 10);
    return std::nullopt;
}

std::optional<double> realOf(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_string()) {
        double d = std::strtod(value.get_ref<const std::string&>().c_str(), nullptr);
        return std::isfinite(d) ? d : 0.0;
    }
    return std::nullopt;
}

std::optional<bool> boolOf(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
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
