#pragma once
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"
#include "NetworkService/Model/Menu.h"

// The channel list of the news tab (requestType 0) or the data tab (1).
// Each valid, non-empty answer is kept in its own Caches property list, so a
// failed request still offers the last channels. responseModel holds Menu rows.
class WNMenuAPI : public WNRequest {
public:
    static constexpr unsigned kNewsMenu = 0;
    static constexpr unsigned kDataMenu = 1;
    static constexpr const char* kNewsCacheName = "MENU_NEWS";
    static constexpr const char* kDataCacheName = "MENU_DATA";

    unsigned requestType = kNewsMenu;

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    std::vector<Row>& getLocalData() override;

    // The cached channels of this type; none when the cache is missing,
    // not a list, or holds no channel.
    std::optional<std::vector<Menu>> storedMenu() const;
    std::string cacheName() const;
    // The Menu rows of responseModel.
    std::vector<Menu> menus();
};
