#include "platform/coredata/Value.h"

#include "platform/foundation/Numbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace coredata {
namespace {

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
    // A real past int64's range reads as the nearest end, not-a-number as 0.
    if (auto d = get<double>()) return foundation::clampedInteger<int64_t>(*d);
    if (auto d = get<Date>()) return foundation::clampedInteger<int64_t>(d->secondsSince1970);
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

std::optional<double> Value::realFor() const {
    if (auto s = get<std::string>()) return foundation::realFromText(*s);
    if (is<Bytes>() || is<Transformable>()) return std::nullopt;
    double number = toDouble();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

Value Value::integerFor() const {
    if (auto i = get<int64_t>()) return *i;
    if (auto s = get<std::string>()) {
        if (auto whole = foundation::integerFromText<int64_t>(*s)) return *whole;
        return {};
    }
    auto number = realFor();
    if (!number) return {};
    // A real that does not fit is no integer: the attribute stays nil.
    if (auto whole = foundation::integerFromReal<int64_t>(*number)) return *whole;
    return {};
}

Value Value::coerced(AttributeType type) const {
    if (isNil()) return {};
    switch (type) {
        case AttributeType::String: return toString();
        case AttributeType::Integer: return integerFor();
        case AttributeType::Double:
        case AttributeType::Date: {
            std::optional<double> number = realFor();
            if (!number) return {};
            if (type == AttributeType::Date) return Date{*number};
            return *number;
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
