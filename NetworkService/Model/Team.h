#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// A competitor of a match. Imported from a match's "competitors" and
// identified by its teamId, so one club is one row across its matches; the
// score a team had in one match is kept in that match's score dictionary.
class Team : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "Team";

    static void describe(coredata::Model& model);

    bool hasTeamId() const { return !isNil("teamId"); }
    int64_t teamId() const { return integerValue("teamId"); }
    std::string teamName() const { return stringValue("teamName"); }
    std::string teamlogo() const { return stringValue("teamlogo"); }
    std::string score() const { return stringValue("score"); }
    bool isHome() const { return boolValue("isHome"); }
    std::string ground() const { return stringValue("ground"); }

    // isHome from "ground" ("HOME" exactly) when the record names it; the
    // logo is read from its 100 x 100 variant.
    void didImport(const nlohmann::json& record) override;
    // The stored team with this id, or null.
    static std::shared_ptr<Team> findTeamWithTeamId(int64_t teamId);
};
