#pragma once
#include <memory>
#include <string>
#include <vector>

#include "NetworkService/Model/TopicRecord.h"

namespace coredata {
class Model;
}

// One opened topic page: title, description and videos. Its favourite flag
// is the one the favourites list shows.
class TopicDetail : public TopicRecord {
public:
    static constexpr const char* kEntityName = "TopicDetail";

    static void describe(coredata::Model& model);

    std::string title() const { return stringValue("title"); }
    std::string desc() const { return stringValue("desc"); }

    static void subscribeToTopic(const std::shared_ptr<TopicDetail>& row, Completion completion) {
        TopicRecord::subscribe(row, std::move(completion));
    }
    static void unsubscribeToTopic(const std::shared_ptr<TopicDetail>& row, Completion completion) {
        TopicRecord::unsubscribe(row, std::move(completion));
    }
    static void emptyTopic(const std::vector<std::shared_ptr<TopicDetail>>& rows, Completion completion) {
        TopicRecord::empty({rows.begin(), rows.end()}, std::move(completion));
    }
    static std::vector<std::shared_ptr<TopicDetail>> subscribedTopics();
    // Every stored row of one topic id (a non-numeric id matches none).
    static std::vector<std::shared_ptr<TopicDetail>> topicsWithProgramId(const std::string& programId);
};
