#include "platform/ui/DumpText.h"

#include <cmath>
#include <cstdio>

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

}  // namespace ui
