#include "NetworkService/Model/TopicRecord.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/Video.h"
#include "NetworkService/Model/WNCollectState.h"
#include "platform/coredata/EntityDescription.h"

void TopicRecord::describeShared(coredata::EntityDescription& entity) {
    entity.addAttribute("programId", coredata::AttributeType::Integer).mappedTo({"programId", "id"});
    for (const char* name : {"createTime", "commentId"}) entity.addAttribute(name, coredata::AttributeType::String);
    entity.addAttribute("imageUrl", coredata::AttributeType::Transformable);
    entity.addAttribute("isCollected", coredata::AttributeType::Boolean);
    entity.addToMany("videos", Video::kEntityName, "", /*ordered=*/true);
    entity.setPrimaryAttribute("programId");
}

nlohmann::json TopicRecord::imageUrl() const { return jsonValue("imageUrl"); }

std::vector<std::shared_ptr<Video>> TopicRecord::videos() const { return objectsAs<Video>("videos"); }

void TopicRecord::subscribe(const std::shared_ptr<TopicRecord>& row, Completion completion) {
    if (!row) return;
    WNCollectState::save({row}, true, "收藏专题", std::move(completion));
}

void TopicRecord::unsubscribe(const std::shared_ptr<TopicRecord>& row, Completion completion) {
    if (!row) return;
    WNCollectState::save({row}, false, "取消收藏专题", std::move(completion));
}

void TopicRecord::empty(const std::vector<std::shared_ptr<TopicRecord>>& rows, Completion completion) {
    if (rows.empty()) return;
    WNCollectState::save({rows.begin(), rows.end()}, false, "清空收藏的专题", std::move(completion));
}

void TopicRecord::subscribe(int, Completion completion) {
    subscribe(std::static_pointer_cast<TopicRecord>(shared_from_this()), std::move(completion));
}

void TopicRecord::unsubscribe(Completion completion) {
    unsubscribe(std::static_pointer_cast<TopicRecord>(shared_from_this()), std::move(completion));
}
