#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "NetworkService/API/WNRequest.h"
#include "platform/foundation/Date.h"

class MenuItem;

// How many episodes each day of one month has, for the competitions of one
// hall menu. After an answer responseModel holds one count (int64_t) per day,
// day 1 first, and validDays the day numbers worth a day page.
class WNHallMatchAPI : public WNRequest {
public:
    void setMenuItem(std::shared_ptr<MenuItem> menuItem);
    const std::shared_ptr<MenuItem>& menuItem() const { return menuItem_; }
    // Any day of the month asked for.
    void setDate(foundation::Date date);
    const std::optional<foundation::Date>& date() const { return date_; }
    // Ids of 3 or less are the fixed entries, which ask for every game type (0).
    void setGameType(int64_t gameType);
    int64_t gameType() const { return gameType_; }
    void setLiveType(unsigned liveType);
    void setEpisodeType(unsigned episodeType);

    unsigned episodeType = 2;
    long span = 0;
    // Not used by the request: the hall counts its month steps here.
    long requestCount = 0;
    // Days with episodes, ascending; today is always one in the current month.
    const std::vector<int64_t>& validDays() const { return validDays_; }
    std::vector<int64_t> counts();

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;

private:
    std::shared_ptr<MenuItem> menuItem_;
    std::optional<foundation::Date> date_;
    int64_t gameType_ = 0;
    std::vector<int64_t> validDays_;
};
