#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}
class Rank;

// A competition of the data tab with its rank lists ("toplists"), found
// again by its cid. Its cid is the one the rank-list request asked for.
class Competition : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "Competition";
    static void describe(coredata::Model& model);

    int64_t cid() const { return integerValue("cid"); }
    std::string cname() const { return stringValue("cname"); }
    std::string clogo() const { return stringValue("clogo"); }
    std::vector<std::shared_ptr<Rank>> rankInfo() const;

    // Only a list with members replaces the stored lists.
    void willImport(const nlohmann::json& record) override;
};
