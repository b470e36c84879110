#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

// How the chat models read the service's fields: texts stay texts, numbers
// and booleans become their JSON text, anything else (or a missing key) "".
class WNChatFields {
public:
    static std::string text(const nlohmann::json& object, const char* key);
    static std::string textOf(const nlohmann::json& value);
    // The member of an object; a null value when absent or not an object.
    static const nlohmann::json& member(const nlohmann::json& object, const char* key);
};
