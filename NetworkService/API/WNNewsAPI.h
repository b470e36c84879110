#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "NetworkService/API/WNRequest.h"

class News;

// The one news interface of the static data host. A page picks a request
// kind, sets its subject (newsId) and reads News rows from responseModel.
// Valid lists are stored with the list key (menuKey) in each new row's
// menuId, repeats dropped; a failed send without a reply serves the stored
// rows of that key instead (at most 20, newest first).
class WNNewsAPI : public WNRequest {
public:
    enum Kind : unsigned {
        kRecommend = 1,     // the recommended list
        kMenuNews = 2,      // news of a menu or of a match
        kFocus = 3,         // focus pictures
        kFollowedNews = 4,  // news of the followed competitions
        kRelated = 5,       // related news of an article
        kDetail = 6,        // one article
        kAlbumList = 7,     // the album list
        kAlbumDetail = 8,   // one album
    };
    // Rows an offline list shows at most.
    static constexpr size_t kOfflineLimit = 20;

    unsigned requestType = 0;
    std::string newsId;
    std::string menuKey;

    void setRequestType(unsigned kind) { requestType = kind; }
    void setNewsId(std::string id) { newsId = std::move(id); }

    std::string requestUrl() const override;
    std::optional<Parameters> requestArgument() override;
    nlohmann::json parseModel(const nlohmann::json& answer) override;
    std::vector<Row>& getLocalData() override;
    // The next page ("page" + 1, 2 without one); kind 3 sends the same again.
    void load();

    void configMenuKey();
    void saveToPersistentStore() const;
    std::vector<std::shared_ptr<News>> getNewsWithMunuId(const std::optional<std::string>& menuId) const;
    std::vector<std::shared_ptr<News>> getNewsDetailWithNewsId(const std::optional<std::string>& id) const;

    // The News rows of responseModel, in order.
    std::vector<std::shared_ptr<News>> news() const;
    // Whether the last failure was a send this request's owner stopped.
    bool wasCancelled() const;

private:
    bool isDetailKind() const { return requestType == kDetail || requestType == kAlbumDetail; }
    void importList(const nlohmann::json& list);
    void importObject(const nlohmann::json& object);
};
