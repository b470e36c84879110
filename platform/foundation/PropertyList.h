#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Date.h"

namespace foundation {

// Raw bytes of a <data> element.
using Bytes = std::vector<uint8_t>;

// One value of a property list. Null exists for values taken over from JSON;
// it cannot be written to a property-list file.
class PropertyList {
public:
    using Array = std::vector<PropertyList>;
    using Dictionary = std::map<std::string, PropertyList>;
    enum class Type { Null, Bool, Integer, Real, String, Data, Date, Array, Dictionary };

    PropertyList() = default;
    PropertyList(std::nullptr_t) {}
    PropertyList(bool value) : value_(value) {}
    PropertyList(int value) : value_(int64_t(value)) {}
    PropertyList(long value) : value_(int64_t(value)) {}
    PropertyList(long long value) : value_(int64_t(value)) {}
    PropertyList(unsigned value) : value_(int64_t(value)) {}
    PropertyList(double value) : value_(value) {}
    PropertyList(const char* value) : value_(std::string(value)) {}
    PropertyList(std::string value) : value_(std::move(value)) {}
    PropertyList(Bytes value) : value_(std::move(value)) {}
    PropertyList(Date value) : value_(value) {}
    PropertyList(Array value) : value_(std::move(value)) {}
    PropertyList(Dictionary value) : value_(std::move(value)) {}

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isNumber() const { return type() == Type::Integer || type() == Type::Real; }

    // Typed access: null when the value holds another type.
    const bool* boolValue() const { return std::get_if<bool>(&value_); }
    const int64_t* integerValue() const { return std::get_if<int64_t>(&value_); }
    const double* realValue() const { return std::get_if<double>(&value_); }
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
    const Bytes* dataValue() const { return std::get_if<Bytes>(&value_); }
    const Date* dateValue() const { return std::get_if<Date>(&value_); }
    const Array* arrayValue() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionaryValue() const { return std::get_if<Dictionary>(&value_); }
    Array* arrayValue() { return std::get_if<Array>(&value_); }
    Dictionary* dictionaryValue() { return std::get_if<Dictionary>(&value_); }

    // Lenient readings in the manner of NSNumber/NSString: a number or a text
    // with leading digits gives its number, "YES"/"true"/non-zero gives true;
    // anything else gives 0, false or an empty text.
    int64_t asInteger() const;
    double asDouble() const;
    bool asBool() const;
    // Numbers as their decimal text, texts as they are, else empty.
    std::string asString() const;

    // Member of a dictionary, or null when absent or not a dictionary.
    const PropertyList* find(const std::string& key) const;

    bool operator==(const PropertyList& other) const { return value_ == other.value_; }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, Bytes, Date, Array, Dictionary> value_;
};

}  // namespace foundation
