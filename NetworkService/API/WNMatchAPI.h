#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"
#include "platform/foundation/Date.h"

class Match;
class MenuItem;

// The episodes of the static data host, stored as Match rows. One class for
// three kinds: the list of a day for a hall menu, the detail of one episode
// and the status refresh of a list of episodes. responseModel holds the
// shared_ptr<Match> rows of the answers (withdrawn rows left out).
class WNMatchAPI : public WNRequest {
public:
    static constexpr unsigned kDayList = 0;
    static constexpr unsigned kDetail = 1;
    static constexpr unsigned kStatusRefresh = 2;

    unsigned requestType = kDayList;

    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    // Comma-separated competition ids sent as "cids"; none removes them.
    void setChannelIds(const std::optional<std::string>& channelIds);
    void setCount(long count);
    void setPage(long page);
    void setDate(foundation::Date date);
    const std::optional<foundation::Date>& date() const { return date_; }
    // The episode of a detail request (goes into the path).
    void setID(const std::optional<std::string>& identifier) { ID_ = identifier; }
    void setMatchIds(const std::vector<std::string>& matchIds);
    void setStatus(long status);

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

    std::vector<std::shared_ptr<Match>> matches();

    // The "cids" of a favourites menu: its competition ids sorted as texts
    // (so 100 comes before 30) and joined with ",".
    static std::string favouriteChannelIds(const MenuItem& menuItem);

private:
    std::vector<std::shared_ptr<Match>> importRows(const nlohmann::json& data, std::string& saveLabel) const;
    static void deleteWithdrawnRows();
    static void saveWithLabel(const std::string& saveLabel);

    std::shared_ptr<MenuItem> menuItem_;
    std::optional<foundation::Date> date_;
    std::optional<std::string> ID_;
};
