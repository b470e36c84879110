#include "engine/core/json/Json.h"

#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Reader.h"
#include "engine/core/json/StyledWriter.h"

namespace json {

bool parse(Value& root, const std::string& text, bool collectComments) {
    Reader reader;
    return reader.parse(text.data(), text.data() + text.size(), root, collectComments);
}

std::string toCompactString(const Value& value) { return FastWriter().write(value); }

std::string toStyledString(const Value& value) { return StyledWriter().write(value); }

}  // namespace json
