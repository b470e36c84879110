#pragma once
#include <string>
#include <vector>

#include "platform/coredata/EntityDescription.h"
#include "platform/coredata/Predicate.h"

namespace coredata {

// A WHERE clause over the entity's table (alias t) with its ? parameters.
struct SqlFragment {
    std::string text;
    std::vector<Value> parameters;
};

// Translates a predicate to SQL. Keys must be the entity's own attributes or
// relationships; every value becomes a bound parameter, converted to the
// attribute's type exactly as in-memory evaluation converts it.
class PredicateSql {
public:
    static SqlFragment where(const Predicate& predicate, const EntityDescription& entity);
};

}  // namespace coredata
