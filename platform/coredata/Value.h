#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace coredata {

// The kinds of attribute an entity can declare, each with its own column type.
enum class AttributeType { String, Integer, Double, Boolean, Date, Data, Transformable };

// A point in time, in seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double secondsSince1970 = 0;
    auto operator<=>(const Date&) const = default;
};

// Raw bytes of a data attribute.
using Bytes = std::vector<uint8_t>;

// A transformable value (a dictionary or list) kept as its JSON text.
struct Transformable {
    std::string json;
    auto operator<=>(const Transformable&) const = default;
};

// One attribute value: nil or one of the attribute kinds.
class Value {
public:
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Date, Bytes, Transformable>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : storage_(v) {}
    Value(int v) : storage_(int64_t{v}) {}
    Value(long v) : storage_(int64_t{v}) {}
    Value(long long v) : storage_(int64_t{v}) {}
    Value(unsigned v) : storage_(int64_t{v}) {}
    Value(unsigned long v) : storage_(static_cast<int64_t>(v)) {}
    Value(double v) : storage_(v) {}
    Value(const char* v) : storage_(std::string(v)) {}
    Value(std::string v) : storage_(std::move(v)) {}
    Value(std::string_view v) : storage_(std::string(v)) {}
    Value(Date v) : storage_(v) {}
    Value(Bytes v) : storage_(std::move(v)) {}
    Value(Transformable v) : storage_(std::move(v)) {}

    bool isNil() const { return std::holds_alternative<std::monostate>(storage_); }
    bool isNumber() const;
    const Storage& storage() const { return storage_; }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(storage_);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&storage_);
    }

    // Lenient readers: numbers from numeric text, text from numbers; 0 / "" for
    // nil. An integer from a real past int64's range is that end of the range.
    int64_t toInteger() const;
    double toDouble() const;
    bool toBool() const;
    std::string toString() const;

    // The value converted to what an attribute of this type stores; nil when
    // it cannot be converted (text that is not a number for a number
    // attribute, a real that no int64 holds for an integer attribute).
    Value coerced(AttributeType type) const;

    bool operator==(const Value& other) const;

    // Ordering used by predicates and sorting: numbers by value, texts byte by
    // byte, nil unordered against everything else.
    std::partial_ordering compare(const Value& other) const;

    // Debug text, texts quoted.
    std::string description() const;

private:
    // The value as a number attribute takes it; nothing or nil when it is
    // no finite number, or no integer that int64 holds.
    std::optional<double> realFor() const;
    Value integerFor() const;

    Storage storage_;
};

}  // namespace coredata
