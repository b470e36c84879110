#pragma once
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/Value.h"

namespace coredata {

struct AttributeDescription;
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;

// Turns JSON records into rows: finds the row by the entity's primary
// attribute (or creates it), runs the entity's import hooks, fills attributes
// from their mapped keys, and imports related records by their own primary
// attribute.
class Importer {
public:
    static std::shared_ptr<ManagedObject> importObject(ManagedObjectContext& context, const EntityDescription& entity,
                                                       const nlohmann::json& record);
    static std::vector<std::shared_ptr<ManagedObject>> importArray(ManagedObjectContext& context,
                                                                   const EntityDescription& entity,
                                                                   const nlohmann::json& records);
    // The attribute and relationship step of ManagedObject::importValuesForKeys.
    static void applyValues(ManagedObject& object, const nlohmann::json& record);

    // A JSON value as an attribute of this type stores it: nil for null;
    // nothing when the value is of the wrong type for the attribute or does
    // not fit it, so that it counts as absent (an object never becomes text,
    // an id of 1e300 never becomes an integer).
    static std::optional<Value> toValue(const nlohmann::json& json, AttributeType type);
    // toValue() for the attribute, which may read a text's leading integer.
    static std::optional<Value> attributeValue(const nlohmann::json& json, const AttributeDescription& attribute);
    // The value of the first of the attribute's import keys whose value
    // converts; nil when the only values given are null; nothing when none
    // converts.
    static std::optional<Value> importedValue(const nlohmann::json& record, const AttributeDescription& attribute);
    // The value under the first of the keys present (dotted keys walk into
    // nested objects); null pointer when none is present.
    static const nlohmann::json* lookup(const nlohmann::json& record, const std::vector<std::string>& keys);
};

}  // namespace coredata
