#pragma once
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/Value.h"

namespace coredata {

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

    // A JSON value as an attribute of this type stores it; nil when it does not convert.
    static Value toValue(const nlohmann::json& json, AttributeType type);
    // The value under the first of the keys present (dotted keys walk into
    // nested objects); null pointer when none is present.
    static const nlohmann::json* lookup(const nlohmann::json& record, const std::vector<std::string>& keys);
};

}  // namespace coredata
