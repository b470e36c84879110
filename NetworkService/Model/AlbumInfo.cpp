#include "NetworkService/Model/AlbumInfo.h"

#include "platform/coredata/Model.h"

void AlbumInfo::describe(coredata::Model& model) {
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("imageId", coredata::AttributeType::Integer).mappedTo({"id"});
    for (const char* name : {"image", "name", "desc"}) entity.addAttribute(name, coredata::AttributeType::String);
    entity.addAttribute("order", coredata::AttributeType::Integer);
    entity.addToOne("newsInfo", "News", "images");
    entity.setPrimaryAttribute("imageId");
    entity.setClass<AlbumInfo>();
}
