#include "platform/coredata/Value.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace coredata {
namespace {

// Parses text that is entirely one number (spaces around it allowed).
bool parseNumber(const std::string& text, double* out, bool* integral) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    size_t end = text.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return false;
    std::string body = text.substr(begin, end - begin + 1);
    char* stop = nullptr;
    double parsed = std::strtod(body.c_str(), &stop);
    if (stop != body.c_str() + body.size() || !std::isfinite(parsed)) return false;
    *out = parsed;
    *integral = body.find_first_of(".eE") == std::string::npos;
    return true;
}

std::string formatDouble(double v) {
    if (std::floor(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<int64_t>(v));
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// The platform's reading of a boolean from text: YES for a leading non-zero
// digit or Y/y/T/t after optional spaces and sign.
bool textIsTrue(const std::string& text) {
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '+' || c == '-' || c == '0') continue;
        return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
    }
    return false;
}

}  // namespace

bool Value::isNumber() const { return is<bool>() || is<int64_t>() || is<double>(); }

int64_t Value::toInteger() const {
    if (auto b = get<bool>()) return *b ? 1 : 0;
    if (auto i = get<int64_t>()) return *i;
    if (auto d = get<double>()) return static_cast<int64_t>(*d);
    if (auto d = get<Date>()) return static_cast<int64_t>(d->secondsSince1970);
    if (auto s = get<std::string>()) return std::strtoll(s->c_str(), nullptr, 10);
    return 0;
}

double Value::toDouble() const {
    if (auto d = get<double>()) return *d;
    if (auto d = get<Date>()) return d->secondsSince1970;
    if (auto s = get<std::string>()) return std::strtod(s->c_str(), nullptr);
    return static_cast<double>(toInteger());
}

bool Value::toBool() const {
    if (auto s = get<std::string>()) return textIsTrue(*s);
    if (auto d = get<double>()) return *d != 0;
    return toInteger() != 0;
}

std::string Value::toString() const {
    if (auto s = get<std::string>()) return *s;
    if (auto b = get<bool>()) return *b ? "1" : "0";
    if (auto i = get<int64_t>()) return std::to_string(*i);
    if (auto d = get<double>()) return formatDouble(*d);
    if (auto d = get<Date>()) return formatDouble(d->secondsSince1970);
    if (auto t = get<Transformable>()) return t->json;
    if (auto b = get<Bytes>()) return std::string(b->begin(), b->end());
    return "";
}

Value Value::coerced(AttributeType type) const {
    if (isNil()) return {};
    switch (type) {
        case AttributeType::String:
            return toString();
        case AttributeType::Integer:
        case AttributeType::Double:
        case AttributeType::Date: {
            double number = 0;
            bool integral = true;
            if (auto s = get<std::string>()) {
                if (!parseNumber(*s, &number, &integral)) return {};
            } else if (is<Bytes>() || is<Transformable>()) {
                return {};
            } else {
                number = toDouble();
                integral = !is<double>();
            }
            if (type == AttributeType::Date) return Date{number};
            if (type == AttributeType::Double) return number;
            if (integral && is<int64_t>()) return *get<int64_t>();
            if (integral && is<std::string>()) return std::strtoll(get<std::string>()->c_str(), nullptr, 10);
            return static_cast<int64_t>(number);
        }
        case AttributeType::Boolean:
            if (is<Bytes>() || is<Transformable>()) return {};
            return toBool();
        case AttributeType::Data:
            if (auto b = get<Bytes>()) return *b;
            {
                std::string text = toString();
                return Bytes(text.begin(), text.end());
            }
        case AttributeType::Transformable:
            if (auto t = get<Transformable>()) return *t;
            return {};
    }
    return {};
}

bool Value::operator==(const Value& other) const {
    if (isNil() || other.isNil()) return isNil() && other.isNil();
    return compare(other) == std::partial_ordering::equivalent;
}

std::partial_ordering Value::compare(const Value& other) const {
    if (isNil() || other.isNil()) return std::partial_ordering::unordered;
    if (isNumber() && other.isNumber()) {
        if (!is<double>() && !other.is<double>()) return toInteger() <=> other.toInteger();
        return toDouble() <=> other.toDouble();
    }
    if (storage_.index() != other.storage_.index()) return std::partial_ordering::unordered;
    if (auto s = get<std::string>()) {
        int c = s->compare(*other.get<std::string>());
        return c <=> 0;
    }
    if (auto d = get<Date>()) return d->secondsSince1970 <=> other.get<Date>()->secondsSince1970;
    if (auto b = get<Bytes>()) {
        return std::lexicographical_compare_three_way(b->begin(), b->end(), other.get<Bytes>()->begin(),
                                                      other.get<Bytes>()->end());
    }
    if (auto t = get<Transformable>()) {
        int c = t->json.compare(other.get<Transformable>()->json);
        return c <=> 0;
    }
    return std::partial_ordering::unordered;
}

std::string Value::description() const {
    if (isNil()) return "nil";
    if (is<std::string>()) return "\"" + *get<std::string>() + "\"";
    if (is<Bytes>()) return "<" + std::to_string(get<Bytes>()->size()) + " bytes>";
    return toString();
}

}  // namespace coredata
