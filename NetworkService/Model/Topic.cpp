#include "NetworkService/Model/Topic.h"

#include <nlohmann/json.hpp>

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"

using coredata::AttributeType;
using coredata::ManagedObjectContext;

void Topic::describe(coredata::Model& model) {
    auto& entity = model.addEntity(kEntityName);
    describeShared(entity);
    entity.addAttribute("name", AttributeType::String);
    entity.addAttribute("type", AttributeType::Integer);
    entity.setClass<Topic>();
}

std::string Topic::pictureUrl() const {
    nlohmann::json urls = imageUrl();
    if (!urls.is_object()) return {};
    auto large = urls.find("960*540");
    if (large != urls.end() && large->is_string() && !large->get<std::string>().empty()) return *large;
    auto small = urls.find("400*300");
    return small != urls.end() && small->is_string() ? small->get<std::string>() : std::string();
}

std::vector<std::shared_ptr<Topic>> Topic::subscribedTopics() {
    return ManagedObjectContext::cast<Topic>(coredata::Stack::shared().defaultContext().findAll(
        kEntityName, coredata::Predicate::format("isCollected == 1")));
}

std::vector<std::shared_ptr<Topic>> Topic::newestTopics(size_t limit) {
    coredata::FetchRequest request{kEntityName, coredata::Predicate::constant(true),
                                   coredata::SortDescriptor::list("createTime", false)};
    request.fetchLimit = limit;
    return ManagedObjectContext::cast<Topic>(coredata::Stack::shared().defaultContext().execute(request));
}
