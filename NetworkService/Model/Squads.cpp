#include "NetworkService/Model/Squads.h"

#include "NetworkService/Model/Player.h"
#include "platform/coredata/Model.h"

void Squads::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("matchKey", AttributeType::String);
    entity.addAttribute("tid", AttributeType::Integer);
    entity.addAttribute("formation", AttributeType::String);
    entity.addAttribute("ground", AttributeType::String);
    entity.addToMany("starting", Player::kEntityName, "", /*ordered=*/true);
    entity.addToMany("substitution", Player::kEntityName, "", /*ordered=*/true);
    entity.setClass<Squads>();
}

std::vector<std::shared_ptr<Player>> Squads::starting() const { return objectsAs<Player>("starting"); }
std::vector<std::shared_ptr<Player>> Squads::substitution() const { return objectsAs<Player>("substitution"); }
