#include "engine/core/json/ValueText.h"

#include <charconv>
#include <cstring>

#include "platform/foundation/Hex.h"

namespace json {
namespace {

template <typename T>
void AppendInteger(std::string& out, T value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

// Same text as printf "%.10g".
void AppendReal(std::string& out, double value) {
    char buffer[40];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 10);
    out.append(buffer, result.ptr);
}

bool NeedsEscape(unsigned char ch) { return ch < 0x20 || ch == '"' || ch == '\\'; }

}  // namespace

void appendQuotedString(std::string& out, const char* text) {
    if (text == nullptr) {
        out += "\"\"";
        return;
    }
    out.push_back('"');
    const char* run = text;
    for (const char* p = text; *p != '\0'; ++p) {
        unsigned char ch = static_cast<unsigned char>(*p);
        if (!NeedsEscape(ch)) continue;
        out.append(run, p);
        run = p + 1;
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char escape[6] = {
                    '\\', 'u', '0', '0', foundation::Hex::digit(ch >> 4, true), foundation::Hex::digit(ch, true)};
                out.append(escape, sizeof(escape));
                break;
            }
        }
    }
    out.append(run);
    out.push_back('"');
}

void appendScalarText(std::string& out, const Value& value) {
    switch (value.type()) {
        case intValue: AppendInteger(out, value.asInt()); break;
        case uintValue: AppendInteger(out, value.asUInt()); break;
        case int64Value: AppendInteger(out, value.asInt64()); break;
        case uint64Value: AppendInteger(out, value.asUInt64()); break;
        case realValue: AppendReal(out, value.asDouble()); break;
        case numericValue: out += value.asCString(); break;
        case stringValue: appendQuotedString(out, value.asCString()); break;
        case booleanValue: out += value.asBool() ? "true" : "false"; break;
        default: out += "null"; break;
    }
}

}  // namespace json
