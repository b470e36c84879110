#include "NetworkService/Model/Video.h"

#include <nlohmann/json.hpp>

#include "platform/coredata/Model.h"

void Video::describe(coredata::Model& model) {
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("videoId", coredata::AttributeType::Integer).mappedTo({"videoId", "id"});
    entity.addAttribute("name", coredata::AttributeType::String);
    entity.addAttribute("duration", coredata::AttributeType::Double);
    entity.addAttribute("imageUrl", coredata::AttributeType::Transformable);
    entity.setPrimaryAttribute("videoId");
    entity.setClass<Video>();
}

nlohmann::json Video::imageUrl() const { return jsonValue("imageUrl"); }

std::string Video::thumbnailUrl() const {
    nlohmann::json urls = imageUrl();
    if (!urls.is_object()) return {};
    for (const char* size : {"400*300", "400*225", "960*540"}) {
        auto found = urls.find(size);
        if (found != urls.end() && found->is_string()) return found->get<std::string>();
    }
    return {};
}
