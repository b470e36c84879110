#include "NetworkService/API/WNMenuItemAPI.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "NetworkService/Model/MenuItem.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/log/Log.h"

using coredata::ManagedObjectContext;
using coredata::Predicate;

namespace {

struct FixedEntry {
    int64_t resourceId;
    int resourceType;
    const char* name;
};
// Inserted at the front one after the other, so the last one ends up first.
constexpr FixedEntry kFixedEntries[] = {
    {2, MenuItem::kTypeAll, "全部直播"},
    {1, MenuItem::kTypeMine, "我的直播"},
    {3, MenuItem::kTypeHot, "热门直播"},
};

std::shared_ptr<MenuItem> findOrCreate(int64_t resourceId) {
    auto found = coredata::Stack::shared().defaultContext().findFirstByAttribute(MenuItem::kEntityName, "resourceId",
                                                                                 resourceId);
    if (auto item = std::dynamic_pointer_cast<MenuItem>(found)) return item;
    auto created = coredata::Stack::shared().defaultContext().insertNew<MenuItem>(MenuItem::kEntityName);
    created->setValue("resourceId", resourceId);
    return created;
}

}  // namespace

std::string WNMenuItemAPI::requestUrl() const {
    return menuType == kFavoriteMenu ? "/sms/ipad/v1/menus/100005018" : "/sms/ipad/v1/menus/1018";
}

std::optional<WNRequest::Parameters> WNMenuItemAPI::requestArgument() { return Parameters{{"caller", "1014"}}; }

nlohmann::json WNMenuItemAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json& rows = data.is_object() && data.contains("items") ? data["items"] : data;
    std::vector<std::shared_ptr<MenuItem>> imported;
    if (rows.is_array())
        imported = ManagedObjectContext::cast<MenuItem>(
            coredata::Stack::shared().defaultContext().importArray(MenuItem::kEntityName, rows));
    if (!imported.empty()) {
        std::vector<std::shared_ptr<MenuItem>> list;
        if (menuType == kFavoriteMenu) {
            list = imported;
            std::stable_sort(list.begin(), list.end(),
                             [](const auto& a, const auto& b) { return a->timestamp() > b->timestamp(); });
            insertFixedMenuItem(list);
        } else {
            list = MenuItem::findMenuWithpredicate("SELF.level == 1");
        }
        setResponse(list);
        coredata::Stack::shared().defaultContext().saveToPersistentStore();
    }
    notifySuccess();
    return data;
}

void WNMenuItemAPI::insertFixedMenuItem(std::vector<std::shared_ptr<MenuItem>>& list) {
    std::vector<std::shared_ptr<MenuItem>> ordered = list;
    for (const FixedEntry& fixed : kFixedEntries) {
        auto item = findOrCreate(fixed.resourceId);
        item->setValue("name", fixed.name);
        item->setValue("isFixed", true);
        item->setValue("resourceType", fixed.resourceType);
        std::erase(ordered, item);
        ordered.insert(ordered.begin(), item);
    }
    for (size_t index = 0; index < ordered.size(); ++index) {
        ordered[index]->setValue("orderNumber", static_cast<long>(index));
        ordered[index]->setValue("isFavorated", true);
    }
    list = std::move(ordered);
}

std::vector<WNRequest::Row>& WNMenuItemAPI::getLocalData() {
    if (menuType != kFavoriteMenu) return WNRequest::getLocalData();
    auto list = MenuItem::findFavoriteMenu();
    insertFixedMenuItem(list);
    setResponse(list);
    coredata::Stack::shared().defaultContext().saveToPersistentStore();
    return responseModel();
}

std::vector<std::shared_ptr<MenuItem>> WNMenuItemAPI::saveData(const nlohmann::json& rows) {
    auto imported = ManagedObjectContext::cast<MenuItem>(
        coredata::Stack::shared().defaultContext().importArray(MenuItem::kEntityName, rows));
    if (!imported.empty()) {
        coredata::Stack::shared().defaultContext().deleteAllMatching(
            MenuItem::kEntityName, Predicate::format("timestamp < %@ AND level == 1", {imported.front()->timestamp()}));
    }
    coredata::Stack::shared().defaultContext().saveToPersistentStore(
        [](bool saved, const std::optional<coredata::StoreError>& error) {
            if (error)
                WN_LOG_ERROR_TEXT("保存直播大厅导航标签 error.code:" + std::to_string(error->code) +
                                  ", error.userInfo:" + error->message);
        });
    return ManagedObjectContext::cast<MenuItem>(coredata::Stack::shared().defaultContext().execute(
        {MenuItem::kEntityName, Predicate::format("SELF.level == %@", {1}), {{"orderIndex", false}}}));
}

std::vector<std::shared_ptr<MenuItem>> WNMenuItemAPI::menuItems() {
    std::vector<std::shared_ptr<MenuItem>> items;
    for (auto& row : responseModel())
        if (auto* item = std::any_cast<std::shared_ptr<MenuItem>>(&row)) items.push_back(*item);
    return items;
}

void WNMenuItemAPI::setResponse(const std::vector<std::shared_ptr<MenuItem>>& list) {
    responseModel().clear();
    for (const auto& item : list) responseModel().push_back(Row(item));
}
