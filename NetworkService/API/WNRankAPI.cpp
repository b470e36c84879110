#include "NetworkService/API/WNRankAPI.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "NetworkService/Model/Competition.h"
#include "NetworkService/Model/News.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

using coredata::ManagedObjectContext;

namespace {

void saveRows(const char* label) {
    coredata::Stack::shared().defaultContext().saveToPersistentStore(
        [label](bool, const std::optional<coredata::StoreError>& error) {
            if (error) News::logStoreError(label, *error);
        });
}

}  // namespace

nlohmann::json WNRankAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    if (data.is_object() && data.contains("data")) data = data["data"];
    if ((data.is_array() || data.is_object()) && coredata::Stack::shared().isSetUp()) {
        auto rows = ManagedObjectContext::cast<Competition>(
            coredata::Stack::shared().defaultContext().importArray(Competition::kEntityName, data));
        // An object stands for one competition; an array that gives none
        // leaves what the page shows.
        if (!rows.empty()) keep(data.is_object() ? std::vector{rows.front()} : rows);
    }
    notifySuccess();
    return data;
}

void WNRankAPI::keep(const std::vector<std::shared_ptr<Competition>>& rows) {
    int64_t asked = std::strtoll(cid.c_str(), nullptr, 10);
    responseModel().clear();
    for (const auto& row : rows) {
        row->setValue("cid", asked);
        responseModel().emplace_back(row);
    }
    saveRows("保存排行榜");
}

std::vector<WNRequest::Row>& WNRankAPI::getLocalData() {
    auto& rows = WNRequest::getLocalData();
    if ((state != kStateStart && state != kStateRefresh) || cid.empty() || !coredata::Stack::shared().isSetUp())
        return rows;
    auto stored = coredata::Stack::shared().defaultContext().findAll(
        Competition::kEntityName, coredata::Predicate::format("cid == %@", {std::strtoll(cid.c_str(), nullptr, 10)}));
    for (auto& row : ManagedObjectContext::cast<Competition>(stored)) rows.emplace_back(row);
    return rows;
}

std::vector<std::shared_ptr<Competition>> WNRankAPI::competitions() {
    std::vector<std::shared_ptr<Competition>> rows;
    for (auto& row : responseModel())
        if (auto* competition = std::any_cast<std::shared_ptr<Competition>>(&row)) rows.push_back(*competition);
    return rows;
}
