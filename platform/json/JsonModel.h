#pragma once
// The one header that brings in nlohmann-json: include it only where JSON
// is read or models are filled, not from widely included headers.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Numbers.h"

namespace jsonmodel {

using Json = nlohmann::json;

template <typename Model>
class Mapping;

// A model describes its JSON with a static describeJson(Mapping<Model>&).
template <typename T>
concept JsonMappable = requires(Mapping<T>& mapping) {
    T::describeJson(mapping);
};

// The value at a key path ("content.up.playerName") of an object, or null
// when a step is missing or not an object.
const Json* valueAtKeyPath(const Json& object, const std::string& keyPath);

// The one reading of a server value into a model field. Text where text is
// expected: a string as it stands, or a number as its decimal text (servers
// send ids and counts either way). A number where one is expected: a finite
// JSON number, or a text that is wholly one number (" 42 ", "0.25"). A flag:
// a boolean, a number (non-zero is set) or a text as the platform reads one
// ("YES", "1"). Anything else is missing, as an absent key is: an object, an
// array, null or a boolean never becomes text or a number, and a number that
// does not fit the field is refused.
std::optional<std::string> textOf(const Json& value);
std::optional<double> realOf(const Json& value);
std::optional<bool> boolOf(const Json& value);
// A number as T, and a text as the given reader reads it.
template <foundation::WholeNumber T, typename TextReader>
std::optional<T> integerOf(const Json& value, TextReader readText) {
    switch (value.type()) {
        case Json::value_t::number_integer: return foundation::narrowInteger<T>(value.get<int64_t>());
        case Json::value_t::number_unsigned: return foundation::narrowInteger<T>(value.get<uint64_t>());
        case Json::value_t::number_float: return foundation::integerFromReal<T>(value.get<double>());
        case Json::value_t::string: return readText(value.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}
template <foundation::WholeNumber T>
std::optional<T> integerOf(const Json& value) {
    return integerOf<T>(value, foundation::integerFromText<T>);
}
// The platform's integerValue of a server value: a number as integerOf()
// reads it, a text by its leading integer ("2(4)" is 2, "abc" none).
template <foundation::WholeNumber T>
std::optional<T> integerValueOf(const Json& value) {
    return integerOf<T>(value, foundation::leadingIntegerFromText<T>);
}
// A JSON number held inside T's range (a real cut toward zero, past either
// end that end), for readers whose field must take a value; nothing for
// anything but a number.
template <foundation::WholeNumber T>
std::optional<T> clampedIntegerOf(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer: return foundation::clampedInteger<T>(value.get<int64_t>());
        case Json::value_t::number_unsigned: return foundation::clampedInteger<T>(value.get<uint64_t>());
        case Json::value_t::number_float: return foundation::clampedInteger<T>(value.get<double>());
        default: return std::nullopt;
    }
}
// The member of an object read as text; missing when the value is no
// object, the key is absent or the member does not read as text.
std::optional<std::string> textAt(const Json& object, const char* key);

template <JsonMappable Model>
std::optional<Model> fromJson(const Json& object);

// Converts one JSON value into a field's type; nullopt leaves the field as it is.
template <typename T>
struct FieldReader;

template <>
struct FieldReader<std::string> {
    static std::optional<std::string> read(const Json& v) { return textOf(v); }
};
template <>
struct FieldReader<bool> {
    static std::optional<bool> read(const Json& v) { return boolOf(v); }
};
template <foundation::WholeNumber T>
struct FieldReader<T> {
    static std::optional<T> read(const Json& v) { return integerOf<T>(v); }
};
template <typename T>
requires std::is_floating_point_v<T>
struct FieldReader<T> {
    static std::optional<T> read(const Json& v) {
        auto number = realOf(v);
        // A double past float's range would be undefined as a float.
        if (!number || std::fabs(*number) > std::numeric_limits<T>::max()) return std::nullopt;
        return static_cast<T>(*number);
    }
};
template <>
struct FieldReader<Json> {
    static std::optional<Json> read(const Json& v) { return v; }
};
template <typename T>
struct FieldReader<std::optional<T>> {
    static std::optional<std::optional<T>> read(const Json& v) {
        auto value = FieldReader<T>::read(v);
        if (!value) return std::nullopt;
        return std::optional<T>(std::move(*value));
    }
};
// Arrays: every element that converts; a model element type is the
// "element class" of the array.
template <typename T>
struct FieldReader<std::vector<T>> {
    static std::optional<std::vector<T>> read(const Json& v) {
        if (!v.is_array()) return std::nullopt;
        std::vector<T> items;
        for (const Json& element : v) {
            if (auto item = FieldReader<T>::read(element)) items.push_back(std::move(*item));
        }
        return items;
    }
};
template <JsonMappable T>
struct FieldReader<T> {
    static std::optional<T> read(const Json& v) { return fromJson<T>(v); }
};

// How one model class is filled from a JSON object: each property from the
// key of its own name, or from a replaced key or key path.
template <typename Model>
class Mapping {
public:
    template <typename T>
    Mapping& map(T Model::*member, const std::string& keyPath) {
        steps_.push_back([member, keyPath](const Json& object, Model& model) {
            const Json* value = valueAtKeyPath(object, keyPath);
            if (!value || value->is_null()) return;  // absent keys leave the property alone
            if (auto converted = FieldReader<T>::read(*value)) model.*member = std::move(*converted);
        });
        return *this;
    }
    // A property whose value needs its own conversion.
    Mapping& custom(std::function<void(const Json& object, Model& model)> step) {
        steps_.push_back(std::move(step));
        return *this;
    }

    void apply(const Json& object, Model& model) const {
        for (const auto& step : steps_) step(object, model);
    }

private:
    std::vector<std::function<void(const Json&, Model&)>> steps_;
};

// A model from a JSON object; nullopt when the value is not an object.
template <JsonMappable Model>
std::optional<Model> fromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    static const Mapping<Model> mapping = [] {
        Mapping<Model> m;
        Model::describeJson(m);
        return m;
    }();
    Model model{};
    mapping.apply(object, model);
    return model;
}

// Models from the objects of a JSON array, in order; other elements are skipped.
template <JsonMappable Model>
std::vector<Model> arrayFromJson(const Json& array) {
    return FieldReader<std::vector<Model>>::read(array).value_or(std::vector<Model>{});
}

// Parses text without exceptions; nullopt for malformed JSON.
std::optional<Json> parse(const std::string& text);

}  // namespace jsonmodel
