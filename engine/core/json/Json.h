#pragma once
#include <string>

#include "engine/core/json/Value.h"

namespace json {

// Parses text into root with a temporary reader; the errors are discarded.
bool parse(Value& root, const std::string& text, bool collectComments = true);
std::string toCompactString(const Value& value);
std::string toStyledString(const Value& value);

}  // namespace json
