#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NetworkService/Model/TopicRecord.h"

namespace coredata {
class Model;
}

// One entry of the topic list. Rows are never deleted: topics the service
// no longer lists keep their favourite flag and still feed the offline list.
class Topic : public TopicRecord {
public:
    static constexpr const char* kEntityName = "Topic";
    // Rows the offline list shows at most.
    static constexpr size_t kOfflineLimit = 20;

    static void describe(coredata::Model& model);

    std::string name() const { return stringValue("name"); }
    // The card's picture: "960*540" when present and not empty, else "400*300".
    std::string pictureUrl() const;

    static void subscribeToTopic(const std::shared_ptr<Topic>& row, Completion completion) {
        TopicRecord::subscribe(row, std::move(completion));
    }
    static void unsubscribeToTopic(const std::shared_ptr<Topic>& row, Completion completion) {
        TopicRecord::unsubscribe(row, std::move(completion));
    }
    static void emptyTopic(const std::vector<std::shared_ptr<Topic>>& rows, Completion completion) {
        TopicRecord::empty({rows.begin(), rows.end()}, std::move(completion));
    }
    static std::vector<std::shared_ptr<Topic>> subscribedTopics();
    // The newest stored rows by createTime (as text), at most limit.
    static std::vector<std::shared_ptr<Topic>> newestTopics(size_t limit);
};
