#include "platform/foundation/PropertyList.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "platform/foundation/Numbers.h"

namespace foundation {
namespace {

// Leading whitespace, an optional sign and digits, as NSString reads numbers.
int64_t leadingInteger(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

double leadingReal(const std::string& text) {
    double value = std::strtod(text.c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

std::string realText(double value) {
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        return std::to_string(static_cast<int64_t>(value));
    }
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

int64_t PropertyList::asInteger() const {
    switch (type()) {
        case Type::Bool: return *boolValue() ? 1 : 0;
        case Type::Integer: return *integerValue();
        // Past either end of int64 a real reads as that end, not-a-number as 0.
        case Type::Real: return clampedInteger<int64_t>(*realValue());
        case Type::String: return leadingInteger(*stringValue());
        default: return 0;
    }
}

double PropertyList::asDouble() const {
    switch (type()) {
        case Type::Bool: return *boolValue() ? 1 : 0;
        case Type::Integer: return static_cast<double>(*integerValue());
        case Type::Real: return *realValue();
        case Type::String: return leadingReal(*stringValue());
        default: return 0;
    }
}

bool PropertyList::asBool() const {
    if (type() != Type::String) return asDouble() != 0;
    const std::string& text = *stringValue();
    size_t start = text.find_first_not_of(" \t\n");
    if (start == std::string::npos) return false;
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[start])));
    if (first == 'Y' || first == 'T') return true;
    return leadingInteger(text) != 0;
}

std::string PropertyList::asString() const {
    switch (type()) {
        case Type::Bool: return *boolValue() ? "1" : "0";
        case Type::Integer: return std::to_string(*integerValue());
        case Type::Real: return realText(*realValue());
        case Type::String: return *stringValue();
        default: return {};
    }
}

const PropertyList* PropertyList::find(const std::string& key) const {
    const Dictionary* dictionary = dictionaryValue();
    if (!dictionary) return nullptr;
    auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

}  // namespace foundation
