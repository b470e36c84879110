#include "NetworkService/Model/Team.h"

#include "platform/coredata/Model.h"

void Team::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("teamId", AttributeType::Integer).mappedTo({"teamId", "id"});
    entity.addAttribute("teamName", AttributeType::String).mappedTo({"teamName", "name"});
    entity.addAttribute("teamlogo", AttributeType::String).mappedTo({"teamlogo", "logo"});
    entity.addAttribute("score", AttributeType::String);
    entity.addAttribute("isHome", AttributeType::Boolean);
    entity.addToMany("relationMatch", "Match", "teams");
    entity.setPrimaryAttribute("teamId");
    entity.setClass<Team>();
}
