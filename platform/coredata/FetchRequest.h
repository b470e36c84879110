#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/Predicate.h"

namespace coredata {

struct SortDescriptor {
    std::string key;
    bool ascending = true;

    // "matchTime,timestamp" with one direction for every key.
    static std::vector<SortDescriptor> list(const std::string& commaSeparatedKeys, bool ascending);
};

// Which rows of one entity to fetch, in which order, and how many (0: all).
struct FetchRequest {
    std::string entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    size_t fetchLimit = 0;
};

}  // namespace coredata
