#include "NetworkService/API/WNVideoAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNRows.h"
#include "NetworkService/Model/Video.h"
#include "NetworkService/Model/WNCollectState.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

std::string WNVideoAPI::requestUrl() const { return "/sms/ipad/v1/topics/" + programId + "/videos"; }

std::optional<WNRequest::Parameters> WNVideoAPI::requestArgument() {
    isPaging = true;
    Parameters& arguments = requestParam();
    arguments["caller"] = "1014";
    return arguments;
}

nlohmann::json WNVideoAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json* result = &data;
    if (data.is_object() && data.contains("entries")) result = &data["entries"];
    auto& context = coredata::Stack::shared().defaultContext();
    std::vector<std::shared_ptr<coredata::ManagedObject>> imported;
    if (result->is_array())
        imported = context.importArray(Video::kEntityName, *result);
    else if (result->is_object())
        if (auto row = context.importObject(Video::kEntityName, *result)) imported.push_back(row);
    if (!imported.empty()) {
        for (auto& row : imported)
            if (auto video = std::dynamic_pointer_cast<Video>(row)) responseModel().push_back(Row(video));
        context.saveToPersistentStore([](bool, const std::optional<coredata::StoreError>& error) {
            if (error) WNCollectState::logStoreError("保存专题下视频列表", *error);
        });
    }
    notifySuccess();
    return data;
}

std::vector<std::shared_ptr<Video>> WNVideoAPI::videos() const {
    return WNRows::of<Video>(const_cast<WNVideoAPI*>(this)->responseModel());
}
