#include "JsonLine.h"

#include <cstdio>

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

JsonLine::JsonLine(const char* event) : text_("{\"event\":" + quoted(event)) {}

void JsonLine::key(const char* name) { text_ += "," + quoted(name) + ":"; }

JsonLine& JsonLine::add(const char* name, const std::string& text) {
    key(name);
    text_ += quoted(text);
    return *this;
}

JsonLine& JsonLine::add(const char* name, std::uint64_t number) {
    key(name);
    text_ += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::add(const char* name, std::int64_t number) {
    key(name);
    text_ += std::to_string(number);
    return *this;
}

JsonLine& JsonLine::add(const char* name, double number) {
    key(name);
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%.6f", number);
    text_ += formatted;
    return *this;
}

JsonLine& JsonLine::add(const char* name, bool flag) {
    key(name);
    text_ += flag ? "true" : "false";
    return *this;
}

void JsonLine::print() {
    std::fputs((text_ + "}\n").c_str(), stdout);
    std::fflush(stdout);
}
