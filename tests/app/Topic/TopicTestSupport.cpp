#include "tests/app/Topic/TopicTestSupport.h"

#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/Video.h"
#include "platform/coredata/ManagedObjectContext.h"

namespace topictest {

void TopicStoreTest::SetUp() {
    livetest::DemoServiceStoreTest::SetUp();
    for (const char* entity : {Topic::kEntityName, TopicDetail::kEntityName, Video::kEntityName})
        livetest::context().deleteAllMatching(entity, coredata::Predicate::constant(true));
    ASSERT_EQ(livetest::context().saveToPersistentStoreAndWait(), std::nullopt);
}

std::shared_ptr<Topic> importTopic(const nlohmann::json& record) {
    return std::dynamic_pointer_cast<Topic>(livetest::context().importObject(Topic::kEntityName, record));
}

std::vector<int64_t> programIds(const std::vector<std::shared_ptr<Topic>>& rows) {
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row->programId());
    return ids;
}

std::vector<int64_t> videoIds(const std::vector<std::shared_ptr<Video>>& rows) {
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row->videoId());
    return ids;
}

}  // namespace topictest
