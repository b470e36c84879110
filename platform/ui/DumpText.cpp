#include "platform/ui/DumpText.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ui {

std::string dumpQuote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

std::string dumpNumber(double value) {
    if (std::fabs(value) < 5e-5) value = 0;  // no "-0"
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", value);
    std::string s = buffer;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

std::string dumpRect(const Rect& r) {
    return "(" + dumpNumber(r.origin.x) + "," + dumpNumber(r.origin.y) + "," + dumpNumber(r.size.width) + "," +
           dumpNumber(r.size.height) + ")";
}

std::string dumpClassName(const std::type_info& type) {
    const char* mangled = type.name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (name.starts_with("ui::")) name.erase(0, 4);
    return name;
}

}  // namespace ui
