#include "Classes/Chat/Model/WNChatFields.h"

#include <nlohmann/json.hpp>

std::string WNChatFields::text(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return {};
    auto value = object.find(key);
    return value == object.end() ? std::string() : textOf(*value);
}

std::string WNChatFields::textOf(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number() || value.is_boolean()) return value.dump();
    return {};
}

const nlohmann::json& WNChatFields::member(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    auto value = object.find(key);
    return value == object.end() ? none : *value;
}
