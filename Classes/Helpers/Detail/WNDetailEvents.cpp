#include "Classes/Helpers/Detail/WNDetailEvents.h"

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"

namespace {

void submit(const char* identifier, std::map<std::string, std::string> parameters = {}) {
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(identifier, std::move(parameters)));
}

}  // namespace

void WNDetailEvents::appCommentClick() { submit("app.comment.click"); }

void WNDetailEvents::appNewsFavorite(const std::string& newsId) { submit("app.news_favorite", {{"newsid", newsId}}); }

void WNDetailEvents::appAlbumFavorite(const std::string& albumId) {
    submit("app.album_favourite", {{"newsid", albumId}});
}

void WNDetailEvents::appTopicsFavorite(const std::string& topicId) {
    submit("app.topics_favorite", {{"topicsid", topicId}});
}

void WNDetailEvents::appFavoriteTopicsDelate(const std::string& topicId) {
    submit("app.favoritetopics_delate", {{"topicsid", topicId}});
}
