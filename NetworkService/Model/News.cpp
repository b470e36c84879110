#include "NetworkService/Model/News.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "NetworkService/Model/AlbumInfo.h"
#include "NetworkService/Model/WNCollectState.h"
#include "platform/coredata/Importer.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"

using coredata::AttributeType;
using coredata::ManagedObjectContext;
using coredata::Predicate;

namespace {

coredata::ManagedObjectContext& defaultContext() { return coredata::Stack::shared().defaultContext(); }

constexpr AttributeType kNewsIdType = AttributeType::Integer;

}  // namespace

void News::describe(coredata::Model& model) {
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("newsId", kNewsIdType).mappedTo({kIdKey});
    for (const char* name : {"newsType", "contentType", "kind", "recommend", "favourite", "imagesCount", "collectType"})
        entity.addAttribute(name, AttributeType::Integer);
    for (const char* name : {"name", "content", "desc", "createTime", "source", "level", "menuId", "vid", "commentId"})
        entity.addAttribute(name, AttributeType::String);
    entity.addAttribute("duration", AttributeType::Double);
    entity.addAttribute("isCollected", AttributeType::Boolean);
    for (const char* name : {"imageUrl", "videos"}) entity.addAttribute(name, AttributeType::Transformable);
    entity.addToMany("images", AlbumInfo::kEntityName, "newsInfo", /*ordered=*/true);
    entity.setPrimaryAttribute("newsId");
    entity.setClass<News>();
}

std::optional<int64_t> News::importedNewsId(const nlohmann::json& entry) {
    if (!entry.is_object()) return std::nullopt;
    auto found = entry.find(kIdKey);
    if (found == entry.end()) return std::nullopt;
    auto value = coredata::Importer::toValue(*found, kNewsIdType);
    const int64_t* id = value ? value->get<int64_t>() : nullptr;
    if (!id) return std::nullopt;
    return *id;
}

nlohmann::json News::imageUrl() const { return jsonValue("imageUrl"); }

nlohmann::json News::images() const {
    nlohmann::json set = nlohmann::json::array();
    for (const auto& picture : albumImages()) {
        nlohmann::json entry = {{"image", picture->image()}, {"name", picture->name()}, {"desc", picture->desc()}};
        if (picture->hasImageId()) entry["id"] = picture->imageId();
        set.push_back(std::move(entry));
    }
    return set;
}

std::vector<std::shared_ptr<AlbumInfo>> News::albumImages() const { return objectsAs<AlbumInfo>("images"); }

bool News::hasImages() const { return countOf("images") > 0; }

void News::logStoreError(const std::string& what, const coredata::StoreError& error) {
    WNCollectState::logStoreError(what, error);
}

// ---- favourites

void News::setCollected(const std::vector<std::shared_ptr<News>>& rows, bool collected,
                        const std::optional<unsigned>& collectType, const char* failureText, Completion completion) {
    std::function<void(coredata::ManagedObject&)> setType;
    if (collectType)
        setType = [type = *collectType](coredata::ManagedObject& row) { row.setValue("collectType", type); };
    WNCollectState::save({rows.begin(), rows.end()}, collected, failureText, std::move(completion), setType);
}

void News::subscribeToNews(const std::shared_ptr<News>& news, unsigned collectType, Completion completion) {
    if (!news) return;
    setCollected({news}, true, collectType, "收藏新闻", std::move(completion));
}

void News::unsubscribeToNews(const std::shared_ptr<News>& news, Completion completion) {
    if (!news) return;
    setCollected({news}, false, std::nullopt, "取消收藏新闻", std::move(completion));
}

void News::emptyNews(const std::vector<std::shared_ptr<News>>& rows, Completion completion) {
    if (rows.empty()) return;
    setCollected(rows, false, std::nullopt, "清空收藏的新闻", std::move(completion));
}

std::vector<std::shared_ptr<News>> News::subscribedNews() {
    return ManagedObjectContext::cast<News>(defaultContext().findAll(
        kEntityName, Predicate::format("isCollected == 1 AND (collectType == nil OR collectType == 0)")));
}

std::vector<std::shared_ptr<News>> News::subscribedAlbums() {
    return ManagedObjectContext::cast<News>(
        defaultContext().findAll(kEntityName, Predicate::format("isCollected == 1 AND collectType == 1")));
}

void News::subscribe(int collectType, Completion completion) {
    subscribeToNews(std::static_pointer_cast<News>(shared_from_this()), static_cast<unsigned>(collectType),
                    std::move(completion));
}

void News::unsubscribe(Completion completion) {
    unsubscribeToNews(std::static_pointer_cast<News>(shared_from_this()), std::move(completion));
}

// ---- stored lists

std::vector<std::shared_ptr<News>> News::newsWithMenuId(const std::string& menuId, size_t limit) {
    coredata::FetchRequest request{kEntityName, Predicate::format("menuId == %@", {menuId}),
                                   coredata::SortDescriptor::list("createTime", false)};
    request.fetchLimit = limit;
    return ManagedObjectContext::cast<News>(defaultContext().execute(request));
}

std::vector<std::shared_ptr<News>> News::newsWithNewsId(const std::string& newsId) {
    return ManagedObjectContext::cast<News>(defaultContext().findAll(
        kEntityName, Predicate::format("newsId == %@", {coredata::Value(newsId).coerced(AttributeType::Integer)})));
}
