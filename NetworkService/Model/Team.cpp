#include "NetworkService/Model/Team.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Helpers/WNImagePath.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"

void Team::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("teamId", AttributeType::Integer).mappedTo({"teamId", "id"});
    entity.addAttribute("teamName", AttributeType::String).mappedTo({"teamName", "name"});
    entity.addAttribute("teamlogo", AttributeType::String).mappedTo({"teamlogo", "logo"});
    entity.addAttribute("score", AttributeType::String);
    entity.addAttribute("isHome", AttributeType::Boolean);
    entity.addAttribute("ground", AttributeType::String);
    entity.addAttribute("competitorType", AttributeType::String);
    entity.addToMany("relationMatch", "Match", "teams");
    entity.setPrimaryAttribute("teamId");
    entity.setClass<Team>();
}

void Team::didImport(const nlohmann::json& record) {
    // The sports-data records name the side by "ground"; the match records
    // of the live hall carry isHome itself, which then stands.
    if (auto ground = record.find("ground"); ground != record.end())
        setValue("isHome", ground->is_string() && ground->get<std::string>() == "HOME");
    if (!isNil("teamlogo")) setValue("teamlogo", WNImagePath::sizedVariant(teamlogo()));
}

std::shared_ptr<Team> Team::findTeamWithTeamId(int64_t teamId) {
    auto& stack = coredata::Stack::shared();
    if (!stack.isSetUp()) return nullptr;
    return std::dynamic_pointer_cast<Team>(
        stack.defaultContext().findFirstByAttribute(kEntityName, "teamId", coredata::Value(teamId)));
}
