#include "NetworkService/Model/Rank.h"

#include "NetworkService/Model/Competition.h"
#include "platform/coredata/Model.h"

void Rank::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("toplistId", AttributeType::Integer);
    entity.addAttribute("type", AttributeType::String);
    entity.addAttribute("typeId", AttributeType::Integer);
    entity.addAttribute("desc", AttributeType::String);
    entity.addAttribute("h5Url", AttributeType::String);
    entity.addToOne("competitionInfo", Competition::kEntityName, "rankInfo");
    entity.setClass<Rank>();
}

std::shared_ptr<Competition> Rank::competitionInfo() const { return objectAs<Competition>("competitionInfo"); }
