#include "Classes/Chat/Model/WNChatFields.h"

#include "platform/json/JsonModel.h"

std::string WNChatFields::text(const nlohmann::json& object, const char* key) {
    return jsonmodel::textAt(object, key).value_or("");
}

std::string WNChatFields::textOf(const nlohmann::json& value) { return jsonmodel::textOf(value).value_or(""); }

const nlohmann::json& WNChatFields::member(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    auto value = object.find(key);
    return value == object.end() ? none : *value;
}
