#include "NetworkService/API/WNMenuAPI.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Helpers/WNPlist.h"
#include "platform/json/PlistJson.h"

std::string WNMenuAPI::requestUrl() const {
    return requestType == kNewsMenu ? "/sms/ipad/v1/menus/3018" : "/sms/ipad/v1/menus/100006018";
}

std::optional<WNRequest::Parameters> WNMenuAPI::requestArgument() { return Parameters{{"caller", "1014"}}; }

std::string WNMenuAPI::cacheName() const { return requestType != kNewsMenu ? kDataCacheName : kNewsCacheName; }

nlohmann::json WNMenuAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json& rows = data.is_object() && data.contains("items") ? data["items"] : data;
    if (rows.is_array()) {
        std::vector<Menu> records = Menu::arrayFromJson(rows);
        if (!records.empty()) {
            // The new list replaces the cache in one atomic write, so a list
            // that cannot be stored leaves the previous channels in place.
            WNPlist::saveToPlist(cacheName(), jsonmodel::toPropertyList(rows));
            responseModel().clear();
            for (auto& record : records) responseModel().push_back(Row(std::move(record)));
        }
    }
    notifySuccess();
    return data;
}

std::optional<std::vector<Menu>> WNMenuAPI::storedMenu() const {
    auto rows = WNPlist::getPlistArrayWithName(cacheName());
    if (!rows || rows->empty()) return std::nullopt;
    std::vector<Menu> records = Menu::arrayFromJson(jsonmodel::toJson(foundation::PropertyList(*rows)));
    if (records.empty()) return std::nullopt;
    return records;
}

std::vector<WNRequest::Row>& WNMenuAPI::getLocalData() {
    WNRequest::getLocalData();
    if (state == kStateStart || state == kStateRefresh) {
        if (auto stored = storedMenu())
            for (auto& record : *stored) responseModel().push_back(Row(std::move(record)));
    }
    return responseModel();
}

std::vector<Menu> WNMenuAPI::menus() {
    std::vector<Menu> records;
    for (auto& row : responseModel())
        if (auto* menu = std::any_cast<Menu>(&row)) records.push_back(*menu);
    return records;
}
