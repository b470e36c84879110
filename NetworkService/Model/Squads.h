#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}
class Player;

// One team's line-up in one match (matchKey: the match id asked for).
class Squads : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "Squads";
    static void describe(coredata::Model& model);

    std::string matchKey() const { return stringValue("matchKey"); }
    int64_t tid() const { return integerValue("tid"); }
    std::string formation() const { return stringValue("formation"); }
    std::string ground() const { return stringValue("ground"); }
    std::vector<std::shared_ptr<Player>> starting() const;
    std::vector<std::shared_ptr<Player>> substitution() const;
};
