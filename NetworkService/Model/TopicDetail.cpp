#include "NetworkService/Model/TopicDetail.h"

#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"

using coredata::AttributeType;
using coredata::ManagedObjectContext;

void TopicDetail::describe(coredata::Model& model) {
    auto& entity = model.addEntity(kEntityName);
    describeShared(entity);
    entity.addAttribute("channelId", AttributeType::Integer);
    for (const char* name : {"title", "desc", "mobileFocusPic", "mSiteUrl", "shareThumbnail"})
        entity.addAttribute(name, AttributeType::String);
    entity.setClass<TopicDetail>();
}

std::vector<std::shared_ptr<TopicDetail>> TopicDetail::subscribedTopics() {
    return ManagedObjectContext::cast<TopicDetail>(coredata::Stack::shared().defaultContext().findAll(
        kEntityName, coredata::Predicate::format("isCollected == 1")));
}

std::vector<std::shared_ptr<TopicDetail>> TopicDetail::topicsWithProgramId(const std::string& programId) {
    coredata::Value id = coredata::Value(programId).coerced(AttributeType::Integer);
    if (id.isNil()) return {};
    return ManagedObjectContext::cast<TopicDetail>(coredata::Stack::shared().defaultContext().findAll(
        kEntityName, coredata::Predicate::format("programId == %@", {id})));
}
