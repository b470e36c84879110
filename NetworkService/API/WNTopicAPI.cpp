#include "NetworkService/API/WNTopicAPI.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNRows.h"
#include "NetworkService/Model/Topic.h"
#include "NetworkService/Model/TopicDetail.h"
#include "NetworkService/Model/WNCollectState.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

namespace {

constexpr const char* kPath = "/sms/ipad/v1/topics/";

coredata::ManagedObjectContext& defaultContext() { return coredata::Stack::shared().defaultContext(); }

}  // namespace

std::string WNTopicAPI::requestUrl() const { return kPath + topicId; }

std::optional<WNRequest::Parameters> WNTopicAPI::requestArgument() {
    isPaging = !isDetail();
    Parameters& arguments = requestParam();
    arguments["caller"] = "1014";
    return arguments;
}

nlohmann::json WNTopicAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json* result = &data;
    const char* key = isDetail() ? "data" : "entries";
    if (data.is_object() && data.contains(key)) result = &data[key];
    if (result->is_array())
        importList(*result);
    else if (result->is_object())
        importObject(*result);
    notifySuccess();
    return data;
}

void WNTopicAPI::importList(const nlohmann::json& list) {
    auto imported = coredata::ManagedObjectContext::cast<Topic>(defaultContext().importArray(Topic::kEntityName, list));
    if (imported.empty()) return;
    std::vector<std::shared_ptr<Topic>> listed = topics();
    for (const auto& row : imported) {
        bool shown = std::any_of(listed.begin(), listed.end(),
                                 [&](const auto& earlier) { return earlier->programId() == row->programId(); });
        if (!shown) responseModel().push_back(Row(row));
    }
    saveToPersistentStore();
}

void WNTopicAPI::importObject(const nlohmann::json& object) {
    auto row = std::dynamic_pointer_cast<TopicDetail>(defaultContext().importObject(TopicDetail::kEntityName, object));
    if (!row) return;
    responseModel().push_back(Row(row));
    saveToPersistentStore();
}

void WNTopicAPI::saveToPersistentStore() const {
    std::string text = isDetail() ? "保存专题详情" : "保存专题列表";
    defaultContext().saveToPersistentStore([text](bool, const std::optional<coredata::StoreError>& error) {
        if (error) WNCollectState::logStoreError(text, *error);
    });
}

std::vector<WNRequest::Row>& WNTopicAPI::getLocalData() {
    WNRequest::getLocalData();
    if (state != kStateStart && state != kStateRefresh) return responseModel();
    if (isDetail()) {
        for (auto& row : TopicDetail::topicsWithProgramId(topicId)) responseModel().push_back(Row(row));
    } else {
        for (auto& row : Topic::newestTopics(Topic::kOfflineLimit)) responseModel().push_back(Row(row));
    }
    return responseModel();
}

std::vector<std::shared_ptr<Topic>> WNTopicAPI::topics() const {
    return WNRows::of<Topic>(const_cast<WNTopicAPI*>(this)->responseModel());
}

std::vector<std::shared_ptr<TopicDetail>> WNTopicAPI::details() const {
    return WNRows::of<TopicDetail>(const_cast<WNTopicAPI*>(this)->responseModel());
}
