#include "NetworkService/API/WNMatchAPI.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Helpers/WNText.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/MenuItem.h"
#include "NetworkService/Model/Team.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"
#include "platform/log/Log.h"

using coredata::ManagedObjectContext;
using coredata::Predicate;

namespace {

std::string joined(const std::vector<std::string>& texts) {
    std::string result;
    for (const auto& text : texts) result += (result.empty() ? "" : ",") + text;
    return result;
}

// A fetch result and the context each hold a row once; a further holder is a
// page, a request's answer list or the live state.
constexpr long kReferencesOfUnheldRow = 2;

}  // namespace

void WNMatchAPI::setMenuItem(std::shared_ptr<MenuItem> menuItem) {
    menuItem_ = std::move(menuItem);
    if (!menuItem_) return;
    switch (menuItem_->resourceType()) {
        case MenuItem::kTypeHot: requestParam()["liveType"] = "3"; break;
        case MenuItem::kTypeMine: requestParam()["liveType"] = "4"; break;
        default: requestParam()["liveType"] = "2"; break;
    }
    switch (menuItem_->resourceType()) {
        case MenuItem::kTypeHot:
        case MenuItem::kTypeAll: setChannelIds(std::nullopt); break;
        case MenuItem::kTypeMine: setChannelIds(favouriteChannelIds(*menuItem_)); break;
        default: setChannelIds(menuItem_->stringValue("resourceId")); break;
    }
}

void WNMatchAPI::setChannelIds(const std::optional<std::string>& channelIds) {
    if (channelIds)
        requestParam()["cids"] = *channelIds;
    else
        requestParam().erase("cids");
}

void WNMatchAPI::setCount(long count) { requestParam()["count"] = count; }

void WNMatchAPI::setPage(long page) { requestParam()["page"] = page; }

void WNMatchAPI::setDate(foundation::Date date) {
    date_ = date;
    requestParam()["startDate"] = NSDatePXCalendar::pxc_dateStringWithFormat(date, "yyyyMMdd");
}

void WNMatchAPI::setMatchIds(const std::vector<std::string>& matchIds) { requestParam()["ids"] = joined(matchIds); }

void WNMatchAPI::setStatus(long status) { requestParam()["status"] = status; }

std::string WNMatchAPI::requestUrl() const {
    switch (requestType) {
        case kDayList: return "/sms/ipad/v1/episodes/";
        case kDetail: return "/sms/ipad/v1/episodes/" + ID_.value_or("");
        case kStatusRefresh: return "/sms/ipad/v1/refresh/episodes/";
        default: return {};
    }
}

std::optional<WNRequest::Parameters> WNMatchAPI::requestArgument() {
    Parameters arguments = requestParam();
    // One episode has no pages: a refresh of it asks the same address.
    if (requestType == kDetail) arguments.erase("page");
    arguments["caller"] = "1014";
    return arguments;
}

std::vector<std::shared_ptr<Match>> WNMatchAPI::importRows(const nlohmann::json& data, std::string& saveLabel) const {
    std::vector<std::shared_ptr<Match>> rows;
    if (requestType == kDayList) {
        const nlohmann::json& list = data.is_object() && data.contains("entries") ? data["entries"] : data;
        if (list.is_array())
            rows = ManagedObjectContext::cast<Match>(
                coredata::Stack::shared().defaultContext().importArray(Match::kEntityName, list));
        saveLabel = "保存某天的赛事信息";
    } else if (requestType == kStatusRefresh) {
        if (data.is_array())
            rows = ManagedObjectContext::cast<Match>(
                coredata::Stack::shared().defaultContext().importArray(Match::kEntityName, data));
        saveLabel = "保存赛事状态";
    } else if (auto row = std::dynamic_pointer_cast<Match>(
                   coredata::Stack::shared().defaultContext().importObject(Match::kEntityName, data))) {
        rows.push_back(row);
        saveLabel = "保存比赛详情";
    }
    return rows;
}

nlohmann::json WNMatchAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    if (!data.is_object() && !data.is_array()) {
        notifyFailure();
        return data;
    }
    std::string saveLabel;
    for (auto& row : importRows(data, saveLabel))
        if (row->integerValue("deleted") != 1) responseModel().push_back(row);
    notifySuccess();
    deleteWithdrawnRows();
    saveWithLabel(saveLabel);
    return data;
}

void WNMatchAPI::deleteWithdrawnRows() {
    // A withdrawn row a page still shows or plays stays until an answer
    // comes when nobody holds it any more, so no screen loses its match.
    auto withdrawn = ManagedObjectContext::cast<Match>(
        coredata::Stack::shared().defaultContext().findAll(Match::kEntityName, Predicate::format("deleted == 1")));
    auto& context = coredata::Stack::shared().defaultContext();
    for (auto& row : withdrawn) {
        if (row.use_count() > kReferencesOfUnheldRow) continue;
        auto teams = row->teams();
        context.deleteObject(row);
        // Its competitors go with it, but a team another episode still
        // names stays for that one.
        for (auto& team : teams)
            if (team->objects("relationMatch").empty()) context.deleteObject(team);
    }
}

void WNMatchAPI::saveWithLabel(const std::string& saveLabel) {
    coredata::Stack::shared().defaultContext().saveToPersistentStore(
        [saveLabel](bool, const std::optional<coredata::StoreError>& error) {
            if (!error) return;
            WN_LOG_ERROR_TEXT(saveLabel + " error.code:" + std::to_string(error->code) +
                              ", error.userInfo:" + withoutLineBreaks(error->domain + ": " + error->message));
        });
}

std::string WNMatchAPI::favouriteChannelIds(const MenuItem& menuItem) {
    auto ids = menuItem.fetchAllMenuIds().value_or(std::vector<std::string>{});
    std::sort(ids.begin(), ids.end());
    return joined(ids);
}

std::vector<std::shared_ptr<Match>> WNMatchAPI::matches() {
    std::vector<std::shared_ptr<Match>> rows;
    for (auto& row : responseModel())
        if (auto* match = std::any_cast<std::shared_ptr<Match>>(&row)) rows.push_back(*match);
    return rows;
}
