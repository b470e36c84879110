#pragma once
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// A player of a line-up, found again by its id ("id" of the record).
class Player : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "Player";
    static void describe(coredata::Model& model);

    int64_t playerId() const { return integerValue("playerId"); }
    std::string name() const { return stringValue("name"); }
    int64_t number() const { return integerValue("number"); }
    std::string position() const { return stringValue("position"); }
    std::string imageUrl() const { return stringValue("imageUrl"); }

    // The photo is read from its 100 x 100 variant.
    void didImport(const nlohmann::json& record) override;
};
