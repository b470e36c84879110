#include "platform/json/PlistJson.h"

#include "platform/foundation/Base64.h"

namespace jsonmodel {

using foundation::PropertyList;

PropertyList toPropertyList(const Json& value) {
    switch (value.type()) {
        case Json::value_t::boolean: return PropertyList(value.get<bool>());
        case Json::value_t::number_integer: return PropertyList(static_cast<long long>(value.get<int64_t>()));
        case Json::value_t::number_unsigned: {
            uint64_t n = value.get<uint64_t>();
            if (n > uint64_t(INT64_MAX)) return PropertyList(static_cast<double>(n));
            return PropertyList(static_cast<long long>(n));
        }
        case Json::value_t::number_float: return PropertyList(value.get<double>());
        case Json::value_t::string: return PropertyList(value.get<std::string>());
        case Json::value_t::array: {
            PropertyList::Array items;
            for (const Json& element : value) items.push_back(toPropertyList(element));
            return PropertyList(std::move(items));
        }
        case Json::value_t::object: {
            PropertyList::Dictionary entries;
            for (auto it = value.begin(); it != value.end(); ++it) entries[it.key()] = toPropertyList(it.value());
            return PropertyList(std::move(entries));
        }
        default: return PropertyList();
    }
}

Json toJson(const PropertyList& value) {
    using T = PropertyList::Type;
    switch (value.type()) {
        case T::Null: return nullptr;
        case T::Bool: return *value.boolValue();
        case T::Integer: return *value.integerValue();
        case T::Real: return *value.realValue();
        case T::String: return *value.stringValue();
        case T::Data: return foundation::Base64::encode(*value.dataValue());
        case T::Date: return value.dateValue()->secondsSince1970;
        case T::Array: {
            Json items = Json::array();
            for (const PropertyList& item : *value.arrayValue()) items.push_back(toJson(item));
            return items;
        }
        case T::Dictionary: {
            Json entries = Json::object();
            for (const auto& [key, item] : *value.dictionaryValue()) entries[key] = toJson(item);
            return entries;
        }
    }
    return nullptr;
}

}  // namespace jsonmodel
