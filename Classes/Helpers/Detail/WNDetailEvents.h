#pragma once
#include <string>

// The analytics events of the detail toolbar and its pop-over.
class WNDetailEvents {
public:
    static void appCommentClick();
    static void appNewsFavorite(const std::string& newsId);
    static void appAlbumFavorite(const std::string& albumId);
    static void appTopicsFavorite(const std::string& topicId);
    static void appFavoriteTopicsDelate(const std::string& topicId);
};
