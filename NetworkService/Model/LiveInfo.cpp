#include "NetworkService/Model/LiveInfo.h"

#include "platform/coredata/Model.h"

void LiveInfo::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("liveId", AttributeType::String).mappedTo({"liveId", "id"});
    entity.addAttribute("liveStatus", AttributeType::Integer);
    entity.addAttribute("name", AttributeType::String);
    entity.addAttribute("images", AttributeType::Transformable);
    entity.addToOne("match", "Match", "liveInfos");
    entity.setPrimaryAttribute("liveId");
    entity.setClass<LiveInfo>();
}
