#include "NetworkService/Model/MenuItem.h"

#include <nlohmann/json.hpp>

#include "NetworkService/Helpers/WNImagePath.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"

using coredata::FetchRequest;
using coredata::ManagedObjectContext;
using coredata::Predicate;
using coredata::SortDescriptor;

namespace {

std::vector<std::shared_ptr<MenuItem>> fetch(const std::string& predicate, std::vector<SortDescriptor> order) {
    FetchRequest request{MenuItem::kEntityName, Predicate::format(predicate), std::move(order)};
    return ManagedObjectContext::cast<MenuItem>(coredata::Stack::shared().defaultContext().execute(request));
}

// The icon variant the menus show: file name "11" with the address's extension.
constexpr const char* kIconVariant = "11";

}  // namespace

void MenuItem::describe(coredata::Model& model) {
    using coredata::AttributeType;
    auto& entity = model.addEntity(kEntityName);
    for (const char* name : {"resourceId", "resourceType", "level", "orderNumber", "orderIndex", "timestamp"})
        entity.addAttribute(name, AttributeType::Integer);
    entity.addAttribute("name", AttributeType::String);
    entity.addAttribute("imageUrl", AttributeType::String);
    entity.addAttribute("isFavorated", AttributeType::Boolean);
    entity.addAttribute("isFixed", AttributeType::Boolean);
    entity.addToOne("parentMenu", kEntityName, "subMenus");
    entity.addToMany("subMenus", kEntityName, "parentMenu", /*ordered=*/true).mappedTo({"subItems"});
    entity.setPrimaryAttribute("resourceId");
    entity.setClass<MenuItem>();
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::findAllMainMenu() {
    return fetch("SELF.level == 1 AND SELF.resourceType == 0", {{"orderIndex", true}});
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::findMenuWithpredicate(const std::string& predicate) {
    return fetch(predicate, {{"orderIndex", true}});
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::findFavoriteMenu() {
    return fetch("SELF.isFavorated == 1", {{"isFixed", false}, {"orderNumber", true}});
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::findSubscribeSubItems() {
    return fetch("SELF.isFavorated == 1 AND SELF.isFixed == 0", {{"orderNumber", true}});
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::findAllFixedMenu() {
    return fetch("SELF.isFavorated == 1 AND SELF.isFixed == 1", {{"orderNumber", true}});
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::findAllSubMenu() { return findMenuWithpredicate("SELF.level == 2"); }

std::optional<std::vector<std::shared_ptr<MenuItem>>> MenuItem::saveData(const nlohmann::json& rows) {
    if (!rows.is_array() || rows.empty()) return std::nullopt;
    auto imported =
        ManagedObjectContext::cast<MenuItem>(coredata::Stack::shared().defaultContext().importArray(kEntityName, rows));
    coredata::Stack::shared().defaultContext().deleteAllMatching(kEntityName,
                                                                 Predicate::format("parentMenu == nil AND level == 2"));
    coredata::Stack::shared().defaultContext().deleteAllMatching(
        kEntityName, Predicate::format("subMenus == nil AND level == 1 AND isFavorated == 0"));
    coredata::Stack::shared().defaultContext().saveToPersistentStore();
    return imported;
}

std::optional<std::vector<std::string>> MenuItem::fetchAllMenuIds() const {
    auto idText = [](const MenuItem& item) {
        return item.isNil("resourceId") ? std::string() : item.stringValue("resourceId");
    };
    if (!isFixed()) return std::vector<std::string>{idText(*this)};
    if (resourceType() != kTypeMine) return std::nullopt;
    // The fixed entries' ids name no competition; sent as one they would
    // count the matches of whatever competition happens to carry that id.
    std::vector<std::string> ids;
    for (auto& item : findFavoriteMenu())
        if (!item->isFixed()) ids.push_back(idText(*item));
    return ids;
}

std::vector<std::shared_ptr<MenuItem>> MenuItem::subMenus() const { return objectsAs<MenuItem>("subMenus"); }

std::shared_ptr<MenuItem> MenuItem::parentMenu() const { return objectAs<MenuItem>("parentMenu"); }

std::vector<std::shared_ptr<MenuItem>> MenuItem::unsubscribeSubItems() const {
    std::vector<std::shared_ptr<MenuItem>> unfollowed;
    for (auto& item : subMenus())
        if (!item->isFavorated()) unfollowed.push_back(item);
    return unfollowed;
}

void MenuItem::willImport(const nlohmann::json& record) {
    auto subItems = record.find("subItems");
    bool replacesSubEntries = subItems != record.end() && subItems->is_array() && !subItems->empty();
    if (level() == 1 && replacesSubEntries) setObjects("subMenus", {});
}

void MenuItem::didImport(const nlohmann::json& record) {
    // The follow flags of a new entry start as NO, so the "== 0" finders see it.
    for (const char* flag : {"isFavorated", "isFixed"})
        if (isNil(flag)) setValue(flag, false);
    if (isNil("imageUrl")) return;
    std::string address = imageUrl();
    size_t slash = address.rfind('/');
    std::string fileName = slash == std::string::npos ? address : address.substr(slash + 1);
    if (fileName.find(std::string(kIconVariant) + ".") == std::string::npos)
        setValue("imageUrl", WNImagePath::regularImagePath(address, kIconVariant));
}
