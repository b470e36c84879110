#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
}

// A live-hall menu entry: a competition (level 1) or one of its sub-entries
// (level 2), or one of the application's three fixed entries. The live tab
// shows the followed entries (isFavorated) in orderNumber order.
class MenuItem : public coredata::ManagedObject {
public:
    static constexpr const char* kEntityName = "MenuItem";
    // resourceType of the fixed entries.
    static constexpr int kTypeHot = 999;    // "热门直播", resourceId 3
    static constexpr int kTypeMine = 1001;  // "我的直播", resourceId 1
    static constexpr int kTypeAll = 1000;   // "全部直播", resourceId 2

    static void describe(coredata::Model& model);

    // Finders on the default context.
    static std::vector<std::shared_ptr<MenuItem>> findAllMainMenu();
    static std::vector<std::shared_ptr<MenuItem>> findMenuWithpredicate(const std::string& predicate);
    // Fixed entries first, each group by orderNumber.
    static std::vector<std::shared_ptr<MenuItem>> findFavoriteMenu();
    static std::vector<std::shared_ptr<MenuItem>> findSubscribeSubItems();
    static std::vector<std::shared_ptr<MenuItem>> findAllFixedMenu();
    static std::vector<std::shared_ptr<MenuItem>> findAllSubMenu();
    // Imports the rows, drops orphaned sub-entries and unfollowed empty main
    // entries, and saves asynchronously; none for anything but a non-empty array.
    static std::optional<std::vector<std::shared_ptr<MenuItem>>> saveData(const nlohmann::json& rows);

    // The resource ids (as texts) the match interfaces ask for with this
    // entry; none means no filter (the hot and the all entries). "我的直播"
    // asks for the followed competitions, never for a fixed entry's id.
    std::optional<std::vector<std::string>> fetchAllMenuIds() const;
    // The sub-entries not followed.
    std::vector<std::shared_ptr<MenuItem>> unsubscribeSubItems() const;
    std::vector<std::shared_ptr<MenuItem>> subMenus() const;
    std::shared_ptr<MenuItem> parentMenu() const;

    int64_t resourceId() const { return integerValue("resourceId"); }
    int64_t resourceType() const { return integerValue("resourceType"); }
    std::string name() const { return stringValue("name"); }
    int64_t level() const { return integerValue("level"); }
    std::string imageUrl() const { return stringValue("imageUrl"); }
    bool isFavorated() const { return boolValue("isFavorated"); }
    bool isFixed() const { return boolValue("isFixed"); }
    int64_t orderNumber() const { return integerValue("orderNumber"); }
    int64_t orderIndex() const { return integerValue("orderIndex"); }
    int64_t timestamp() const { return integerValue("timestamp"); }

    void willImport(const nlohmann::json& record) override;
    void didImport(const nlohmann::json& record) override;
};
