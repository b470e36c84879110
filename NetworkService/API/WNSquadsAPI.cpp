#include "NetworkService/API/WNSquadsAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Model/News.h"
#include "NetworkService/Model/Squads.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

using coredata::ManagedObjectContext;

std::string WNSquadsAPI::requestUrl() const {
    return requestType <= 1 ? "/sms/ipad/v1/matches/" + matchId + "/squads?" : std::string();
}

std::optional<WNRequest::Parameters> WNSquadsAPI::requestArgument() {
    requestParam()["caller"] = "1014";
    requestParam()["mid"] = matchId;
    return requestParam();
}

nlohmann::json WNSquadsAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    auto& stack = coredata::Stack::shared();
    if ((data.is_array() || data.is_object()) && stack.isSetUp()) {
        auto& context = stack.defaultContext();
        auto old = context.findAll(Squads::kEntityName, coredata::Predicate::format("matchKey == %@", {matchId}));
        auto rows = ManagedObjectContext::cast<Squads>(context.importArray(Squads::kEntityName, data));
        if (!rows.empty()) {
            // The store keeps one set of line-ups per match: the answer's.
            for (auto& row : old) context.deleteObject(row);
            for (auto& row : rows) {
                row->setValue("matchKey", matchId);
                responseModel().emplace_back(row);
            }
            context.saveToPersistentStore([](bool, const std::optional<coredata::StoreError>& error) {
                if (error) News::logStoreError("保存阵容", *error);
            });
        }
    }
    notifySuccess();
    return data;
}

std::vector<WNRequest::Row>& WNSquadsAPI::getLocalData() {
    auto& rows = WNRequest::getLocalData();
    if ((state != kStateStart && state != kStateRefresh) || matchId.empty() || !coredata::Stack::shared().isSetUp())
        return rows;
    auto stored = coredata::Stack::shared().defaultContext().findAll(
        Squads::kEntityName, coredata::Predicate::format("matchKey == %@", {matchId}));
    for (auto& row : ManagedObjectContext::cast<Squads>(stored)) rows.emplace_back(row);
    return rows;
}

std::vector<std::shared_ptr<Squads>> WNSquadsAPI::squads() {
    std::vector<std::shared_ptr<Squads>> rows;
    for (auto& row : responseModel())
        if (auto* lineUp = std::any_cast<std::shared_ptr<Squads>>(&row)) rows.push_back(*lineUp);
    return rows;
}
