#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "NetworkService/Model/WNFavouriteRecord.h"
#include "platform/coredata/ManagedObject.h"

namespace coredata {
class Model;
struct StoreError;
}  // namespace coredata

// One item of the news service: a rich, picture or video article, or a photo
// album. Rows come from the news interface (keyed by "id" → newsId) and carry
// in menuId the list that last stored them; favourites are a local flag.
class AlbumInfo;

class News : public coredata::ManagedObject, public WNFavouriteRecord {
public:
    static constexpr const char* kEntityName = "News";
    // The key of a reply's entry that holds its newsId.
    static constexpr const char* kIdKey = "id";
    // newsType values.
    static constexpr int kRichArticle = 0;
    static constexpr int kVideoArticle = 1;
    // collectType values.
    static constexpr unsigned kCollectNews = 0;
    static constexpr unsigned kCollectAlbum = 1;

    static void describe(coredata::Model& model);
    // The newsId that importing a reply's entry gives its row ("7003" and
    // 7003 give the same); nothing when the entry has none that reads.
    static std::optional<int64_t> importedNewsId(const nlohmann::json& entry);

    // ---- attributes
    int64_t newsId() const { return integerValue("newsId"); }
    bool hasNewsId() const { return !isNil("newsId"); }
    // The id as requests, shares and events carry it ("" without one).
    std::string newsIdText() const { return stringValue("newsId"); }
    std::string name() const { return stringValue("name"); }
    std::string content() const { return stringValue("content"); }
    // "yyyyMMddHHmmss".
    std::string createTime() const { return stringValue("createTime"); }
    std::string source() const { return stringValue("source"); }
    int64_t newsType() const { return integerValue("newsType"); }
    std::string menuId() const { return stringValue("menuId"); }
    std::string vid() const { return stringValue("vid"); }
    // Seconds.
    double duration() const { return doubleValue("duration"); }
    bool hasDuration() const { return !isNil("duration"); }
    // Picture addresses by size ("400*300" → URL); null when none.
    nlohmann::json imageUrl() const;
    // The picture set of an album or picture article: [{"image": URL, ...}].
    nlohmann::json images() const;
    // The same pictures as rows, in the album's order.
    std::vector<std::shared_ptr<AlbumInfo>> albumImages() const;
    bool hasImages() const;
    std::string commentId() const { return stringValue("commentId"); }

    // ---- favourites (main thread; the store is saved asynchronously and a
    // failed save puts the flag back to what it was before the call)
    static void subscribeToNews(const std::shared_ptr<News>& news, unsigned collectType, Completion completion);
    static void unsubscribeToNews(const std::shared_ptr<News>& news, Completion completion);
    static void emptyNews(const std::vector<std::shared_ptr<News>>& rows, Completion completion);
    static std::vector<std::shared_ptr<News>> subscribedNews();
    static std::vector<std::shared_ptr<News>> subscribedAlbums();

    // ---- stored lists
    // The newest rows (by createTime) stored under a list key, at most limit.
    static std::vector<std::shared_ptr<News>> newsWithMenuId(const std::string& menuId, size_t limit);
    // Every stored row of one id (several may exist).
    static std::vector<std::shared_ptr<News>> newsWithNewsId(const std::string& newsId);

    // The error line of a failed store save: what was saved, code, details.
    static void logStoreError(const std::string& what, const coredata::StoreError& error);

    // ---- favourite record
    Kind favouriteKind() const override { return Kind::News; }
    std::string favouriteId() const override { return newsIdText(); }
    bool isCollected() const override { return boolValue("isCollected"); }
    void subscribe(int collectType, Completion completion) override;
    void unsubscribe(Completion completion) override;

private:
    // Sets isCollected on every row, saves once, and on a failed save gives
    // each row back the flag it had before.
    static void setCollected(const std::vector<std::shared_ptr<News>>& rows, bool collected,
                             const std::optional<unsigned>& collectType, const char* failureText,
                             Completion completion);
};
