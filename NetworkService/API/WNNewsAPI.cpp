#include "NetworkService/API/WNNewsAPI.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "NetworkService/Model/News.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Stack.h"

namespace {

struct KindInfo {
    const char* path;     // "%@" stands for newsId
    const char* menuKey;  // null: the subject itself
    const char* saveLog;  // what a failed store save logs
};

const KindInfo kKinds[] = {
    {nullptr, "Defaults", "保存"},
    {"/sms/ipad/v1/recommends", "NewsRecommend", "保存推荐新闻"},
    {"/sms/ipad/v1/news", nullptr, "保存相关的新闻"},
    {"/sms/ipad/v1/news/focus", "NewsFocus", "保存新闻焦点图"},
    {"/sms/ipad/v1/news", nullptr, "保存我关注的所有新闻"},
    {"/sms/ipad/v1/news/%@/related", nullptr, "保存详情里的相关新闻"},
    {"/sms/ipad/v1/news/detail/%@", nullptr, "保存新闻详情"},
    {"/sms/ipad/v1/news?relatedId=100126008", "isAlbumList", "保存图集列表"},
    {"/sms/ipad/v1/news/detail/%@", nullptr, "保存图集详情"},
};

const KindInfo& infoOf(unsigned kind) { return kind >= 1 && kind <= 8 ? kKinds[kind] : kKinds[0]; }

coredata::ManagedObjectContext& defaultContext() { return coredata::Stack::shared().defaultContext(); }

// The entries of a page with each id kept only where it first comes, ids
// compared as the import reads them (7003 and "7003" are one article).
// Importing a later entry with the same id would write its content over the
// row the first one made, which keeps the first one's place in the list.
nlohmann::json firstOfEachId(const nlohmann::json& list) {
    nlohmann::json kept = nlohmann::json::array();
    std::vector<int64_t> ids;
    for (const auto& entry : list) {
        std::optional<int64_t> id = News::importedNewsId(entry);
        if (id && std::find(ids.begin(), ids.end(), *id) != ids.end()) continue;
        if (id) ids.push_back(*id);
        kept.push_back(entry);
    }
    return kept;
}

}  // namespace

std::string WNNewsAPI::requestUrl() const {
    const KindInfo& info = infoOf(requestType);
    if (!info.path) return {};
    std::string path = info.path;
    if (auto mark = path.find("%@"); mark != std::string::npos) path.replace(mark, 2, newsId);
    return path;
}

std::optional<WNRequest::Parameters> WNNewsAPI::requestArgument() {
    // The paging flag decides whether a failed send puts "page" back; the
    // album list never sets it and keeps what it had at creation.
    if (requestType == kRecommend || requestType == kMenuNews || requestType == kFollowedNews)
        isPaging = true;
    else if (requestType != kAlbumList)
        isPaging = false;
    configMenuKey();
    Parameters& arguments = requestParam();
    switch (requestType) {
        case kRecommend: arguments["type"] = "0,2"; break;
        case kMenuNews:
            arguments["relatedId"] = newsId;
            arguments["type"] = "0,1,2";
            break;
        case kFollowedNews: arguments["cids"] = newsId; break;
        case kAlbumList: arguments["type"] = "3"; break;
        default: break;
    }
    arguments["caller"] = "1014";
    return arguments;
}

void WNNewsAPI::configMenuKey() {
    const char* fixed = infoOf(requestType).menuKey;
    menuKey = fixed ? fixed : newsId;
}

void WNNewsAPI::load() {
    if (requestType != kFocus) {
        auto it = requestParam().find("page");
        requestParam()["page"] = it == requestParam().end() ? 2L : static_cast<long>(it->second.asInteger()) + 1;
    }
    start();
    state = kStateLoad;
}

nlohmann::json WNNewsAPI::parseModel(const nlohmann::json& answer) {
    nlohmann::json data = WNRequest::parseModel(answer);
    const nlohmann::json* result = &data;
    const char* listKey = requestType == kFocus || requestType == kRelated ? "data" : "entries";
    if (data.is_object() && data.contains(listKey)) result = &data[listKey];
    if (result->is_array())
        importList(*result);
    else if (result->is_object())
        importObject(*result);
    notifySuccess();
    return data;
}

void WNNewsAPI::importList(const nlohmann::json& list) {
    auto imported = coredata::ManagedObjectContext::cast<News>(
        defaultContext().importArray(News::kEntityName, firstOfEachId(list)));
    if (imported.empty()) return;
    std::vector<std::shared_ptr<News>> kept;
    for (const auto& row : imported) {
        bool repeat = row->hasNewsId() && std::any_of(kept.begin(), kept.end(), [&](const auto& earlier) {
                          return earlier->hasNewsId() && earlier->newsId() == row->newsId();
                      });
        if (!repeat) kept.push_back(row);
    }
    std::vector<std::shared_ptr<News>> listed = news();
    for (const auto& row : kept) {
        // An article an earlier page brought keeps its place and its list key.
        bool shown = row->hasNewsId() && std::any_of(listed.begin(), listed.end(), [&](const auto& earlier) {
                         return earlier->hasNewsId() && earlier->newsId() == row->newsId();
                     });
        if (shown) continue;
        row->setValue("menuId", menuKey);
        responseModel().push_back(Row(row));
    }
    saveToPersistentStore();
}

void WNNewsAPI::importObject(const nlohmann::json& object) {
    auto row = std::dynamic_pointer_cast<News>(defaultContext().importObject(News::kEntityName, object));
    if (!row) return;
    responseModel().push_back(Row(row));
    saveToPersistentStore();
}

void WNNewsAPI::saveToPersistentStore() const {
    std::string text = infoOf(requestType).saveLog;
    defaultContext().saveToPersistentStore([text](bool, const std::optional<coredata::StoreError>& error) {
        if (error) News::logStoreError(text, *error);
    });
}

std::vector<WNRequest::Row>& WNNewsAPI::getLocalData() {
    WNRequest::getLocalData();
    if (state != kStateStart && state != kStateRefresh) return responseModel();
    configMenuKey();
    auto stored = isDetailKind() ? getNewsDetailWithNewsId(menuKey) : getNewsWithMunuId(menuKey);
    for (auto& row : stored) responseModel().push_back(Row(row));
    return responseModel();
}

std::vector<std::shared_ptr<News>> WNNewsAPI::getNewsWithMunuId(const std::optional<std::string>& menuId) const {
    if (!menuId) return {};
    return News::newsWithMenuId(*menuId, kOfflineLimit);
}

std::vector<std::shared_ptr<News>> WNNewsAPI::getNewsDetailWithNewsId(const std::optional<std::string>& id) const {
    if (!id) return {};
    return News::newsWithNewsId(*id);
}

std::vector<std::shared_ptr<News>> WNNewsAPI::news() const {
    std::vector<std::shared_ptr<News>> rows;
    for (const auto& row : const_cast<WNNewsAPI*>(this)->responseModel())
        if (auto* item = std::any_cast<std::shared_ptr<News>>(&row)) rows.push_back(*item);
    return rows;
}

bool WNNewsAPI::wasCancelled() const { return error && error->code == net::URLError::Cancelled; }
