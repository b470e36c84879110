#include "NetworkService/API/WNHallMatchAPI.h"

#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Model/MenuItem.h"
#include "platform/json/JsonModel.h"

namespace {

constexpr int64_t kLastFixedEntryId = 3;

int64_t countValue(const nlohmann::json& count) { return jsonmodel::integerValueOf<int64_t>(count).value_or(0); }

}  // namespace

void WNHallMatchAPI::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    if (!menuItem_) return;
    setGameType(menuItem_->isNil("resourceId") ? 0 : menuItem_->resourceId());
    switch (menuItem_->resourceType()) {
        case MenuItem::kTypeHot:
            setLiveType(3);
            requestParam().erase("cids");
            break;
        case MenuItem::kTypeAll:
            setLiveType(2);
            requestParam().erase("cids");
            break;
        case MenuItem::kTypeMine:
            setLiveType(4);
            requestParam()["cids"] = WNMatchAPI::favouriteChannelIds(*menuItem_);
            break;
        default:
            setLiveType(2);
            requestParam()["cids"] =
                menuItem_->isNil("resourceId") ? std::string() : menuItem_->stringValue("resourceId");
            break;
    }
}

void WNHallMatchAPI::setDate(foundation::Date date) {
    date_ = date;
    requestParam()["startDate"] =
        NSDatePXCalendar::pxc_dateStringWithFormat(NSDatePXCalendar::pxc_firstDate(date), "yyyyMMdd");
    requestParam()["span"] = std::to_string(NSDatePXCalendar::pxc_totaldays(date));
}

void WNHallMatchAPI::setGameType(int64_t gameType) {
    gameType_ = gameType <= kLastFixedEntryId ? 0 : gameType;
    requestParam()["gameType"] = static_cast<long>(gameType_);
}

void WNHallMatchAPI::setLiveType(unsigned liveType) { requestParam()["liveType"] = liveType; }

void WNHallMatchAPI::setEpisodeType(unsigned type) {
    episodeType = type;
    requestParam()["episodeType"] = type;
}

std::string WNHallMatchAPI::requestUrl() const { return "/sms/ipad/v1/day/episodes/count"; }

std::optional<WNRequest::Parameters> WNHallMatchAPI::requestArgument() {
    // Paged, so a failure leaves "page" = 1 among the parameters.
    isPaging = true;
    requestParam()["episodeType"] = "2";
    Parameters arguments = requestParam();
    arguments["caller"] = "1014";
    return arguments;
}

nlohmann::json WNHallMatchAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json* items = &data;
    if (data.is_object() && data.contains("items")) items = &data["items"];
    if (!items->is_object()) return nullptr;
    auto countsIt = items->find("counts");
    nlohmann::json counts = countsIt != items->end() && countsIt->is_array() ? *countsIt : nlohmann::json::array();

    foundation::Date now = foundation::Date::now();
    bool sameMonth = date_ && NSDatePXCalendar::pxc_isSameMonth(*date_, now);
    int64_t today = NSDatePXCalendar::pxc_day(now);
    std::vector<int64_t> days;
    std::vector<Row> rows;
    for (size_t i = 0; i < counts.size(); ++i) {
        int64_t day = static_cast<int64_t>(i) + 1;
        int64_t count = countValue(counts[i]);
        if (count != 0 || (sameMonth && day == today)) days.push_back(day);
        rows.emplace_back(count);
    }
    validDays_ = std::move(days);
    setResponseModel(std::move(rows));
    notifySuccess();
    return counts;
}

std::vector<int64_t> WNHallMatchAPI::counts() {
    std::vector<int64_t> result;
    for (auto& row : responseModel())
        if (auto* count = std::any_cast<int64_t>(&row)) result.push_back(*count);
    return result;
}
