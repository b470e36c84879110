#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/app/Live/MatchPageTestSupport.h"

class Topic;
class Video;

namespace topictest {

// A store test against its own demo service, with no topic rows at the start.
class TopicStoreTest : public livetest::DemoServiceStoreTest {
protected:
    void SetUp() override;
};

std::shared_ptr<Topic> importTopic(const nlohmann::json& record);
std::vector<int64_t> programIds(const std::vector<std::shared_ptr<Topic>>& rows);
std::vector<int64_t> videoIds(const std::vector<std::shared_ptr<Video>>& rows);

}  // namespace topictest
