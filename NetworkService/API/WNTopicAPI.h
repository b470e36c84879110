#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"

class Topic;
class TopicDetail;

// The topic interface of the static data host: without a topicId the paged
// topic list (Topic rows, repeats of rows already listed dropped), with one
// that topic's detail (one TopicDetail row). A send that fails without a
// reply serves the stored rows instead: the 20 newest topics, or the
// stored detail of the id.
class WNTopicAPI : public WNRequest {
public:
    std::string topicId;

    void setTopicId(std::string id) { topicId = std::move(id); }
    bool isDetail() const { return !topicId.empty(); }

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    std::vector<Row>& getLocalData() override;

    std::vector<std::shared_ptr<Topic>> topics() const;
    std::vector<std::shared_ptr<TopicDetail>> details() const;

private:
    void importList(const nlohmann::json& list);
    void importObject(const nlohmann::json& object);
    void saveToPersistentStore() const;
};
