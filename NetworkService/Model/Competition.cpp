#include "NetworkService/Model/Competition.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/Rank.h"
#include "platform/coredata/Model.h"

void Competition::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("cid", AttributeType::Integer);
    entity.addAttribute("cname", AttributeType::String);
    entity.addAttribute("clogo", AttributeType::String);
    entity.addAttribute("csid", AttributeType::Integer);
    entity.addAttribute("season", AttributeType::String);
    entity.addToMany("rankInfo", Rank::kEntityName, "competitionInfo", /*ordered=*/true).mappedTo({"toplists"});
    entity.setPrimaryAttribute("cid");
    entity.setClass<Competition>();
}

std::vector<std::shared_ptr<Rank>> Competition::rankInfo() const { return objectsAs<Rank>("rankInfo"); }

void Competition::willImport(const nlohmann::json& record) {
    auto lists = record.find("toplists");
    if (lists != record.end() && lists->is_array() && !lists->empty()) setObjects("rankInfo", {});
}
