#pragma once
#include <string>

#include "engine/core/json/Value.h"

namespace json {

// The scalar texts shared by both writers.
void appendScalarText(std::string& out, const Value& value);
// A quoted string with the JSON escapes (control bytes as \u00XX).
void appendQuotedString(std::string& out, const char* text);

}  // namespace json
