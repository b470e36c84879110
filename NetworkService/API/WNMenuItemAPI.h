#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"

class MenuItem;

// The live-hall menu entries: the followed list (menuType 1, with the three
// fixed entries in front) or all entries (menuType 0). Entries are stored as
// MenuItem rows; responseModel holds shared_ptr<MenuItem> rows.
class WNMenuItemAPI : public WNRequest {
public:
    static constexpr unsigned kAllMenu = 0;
    static constexpr unsigned kFavoriteMenu = 1;

    unsigned menuType = kAllMenu;

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    std::vector<Row>& getLocalData() override;

    // Puts "热门直播", "我的直播" and "全部直播" in front of the list (found
    // or created by resourceId), then numbers the whole list as followed.
    static void insertFixedMenuItem(std::vector<std::shared_ptr<MenuItem>>& list);
    // Imports the rows, drops main entries older than the first imported
    // one, saves asynchronously and returns the main entries, last first.
    static std::vector<std::shared_ptr<MenuItem>> saveData(const nlohmann::json& rows);

    // The MenuItem rows of responseModel.
    std::vector<std::shared_ptr<MenuItem>> menuItems();

private:
    void setResponse(const std::vector<std::shared_ptr<MenuItem>>& list);
};
