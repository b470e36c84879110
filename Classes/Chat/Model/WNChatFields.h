#pragma once
#include <string>

#include <nlohmann/json_fwd.hpp>

// How the chat models read the service's fields: texts stay texts, numbers
// become their decimal text; anything else (an object, a list, a boolean,
// null or a missing key) counts as missing and reads "".
class WNChatFields {
public:
    static std::string text(const nlohmann::json& object, const char* key);
    static std::string textOf(const nlohmann::json& value);
    // The member of an object; a null value when absent or not an object.
    static const nlohmann::json& member(const nlohmann::json& object, const char* key);
};
