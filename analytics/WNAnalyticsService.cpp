#include "analytics/WNAnalyticsService.h"

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"

namespace {

using Value = foundation::PropertyList;

std::string text(const Value& value) { return value.asString(); }

void submitEvent(const char* identifier, KJAnalyticsEvent::Parameters parameters = {}) {
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(identifier, std::move(parameters)));
}

void submitEvent(const char* identifier, const char* key, const Value& value) {
    submitEvent(identifier, Value::Dictionary{{key, text(value)}});
}

// The live id alone is never sent: without a video id the dictionary stays empty.
Value::Dictionary fullScreenParameters(const Value& videoId, const Value& liveId) {
    const std::string* video = videoId.stringValue();
    if (!video || video->empty()) return {};
    return {{"vid", *video}, {"liveid", text(liveId)}};
}

}  // namespace

void WNAnalyticsService::appDateChange() { submitEvent("app.date_change"); }
void WNAnalyticsService::appCalendar() { submitEvent("app.calendar"); }
void WNAnalyticsService::appCalendarChange() { submitEvent("app.calendar_change"); }
void WNAnalyticsService::appCalendarToday() { submitEvent("app.calendar_today"); }
void WNAnalyticsService::appMymatchClick() { submitEvent("app.mymatch_click"); }
void WNAnalyticsService::appMatchLiveRefresh() { submitEvent("app.match_live_refresh"); }
void WNAnalyticsService::appMatchDetailHighlightClick() { submitEvent("app.matchdetail_highlight_click"); }
void WNAnalyticsService::appMatchDetailRecordClick() { submitEvent("app.matchdetail_record_click"); }
void WNAnalyticsService::appBeforeMatchSupport() { submitEvent("app.beforematch_support"); }
void WNAnalyticsService::appMatchFavoriteTeam() { submitEvent("app.match_favoriteteam"); }
void WNAnalyticsService::appShareMatch() { submitEvent("app.share_match"); }
void WNAnalyticsService::appNewsTab() { submitEvent("app.newstab"); }
void WNAnalyticsService::appNewsPullRefresh() { submitEvent("app.news_pullrefresh"); }
void WNAnalyticsService::appNewsUpMore() { submitEvent("app.news_upmore"); }
void WNAnalyticsService::appStaticTab() { submitEvent("app.statictab"); }
void WNAnalyticsService::appStaticRankClick() { submitEvent("app.static_rankclick"); }
void WNAnalyticsService::appTopicsTab() { submitEvent("app.topicstab"); }
void WNAnalyticsService::appMeTab() { submitEvent("app.metab"); }
void WNAnalyticsService::appPrepareSignIn() { submitEvent("app.prepare_signin"); }
void WNAnalyticsService::appSignOut() { submitEvent("app.signout"); }
void WNAnalyticsService::appSigninCancel() { submitEvent("app_signin_cancel"); }
void WNAnalyticsService::appSubscriptionDelateAll() { submitEvent("app.menu_live_change"); }
void WNAnalyticsService::appFavoriteNewsDelateAll() { submitEvent("app.favoritenews_delateall"); }
void WNAnalyticsService::appFavoriteTopicsDelateAll() { submitEvent("app.favoritetopics_delateall"); }
void WNAnalyticsService::appFavoriteAlbumDelateAll() { submitEvent("app.favoritealbum_delateall"); }
void WNAnalyticsService::appSignIn() { submitEvent("app.signin"); }
void WNAnalyticsService::appSignInFailed() { submitEvent("app.signin_failed"); }
void WNAnalyticsService::appSignInSuccess() { submitEvent("app.signin_success"); }
void WNAnalyticsService::appFeedBack() { submitEvent("app.feedback"); }
void WNAnalyticsService::appSettingPushTurnDown() { submitEvent("app.setting_push_turndown"); }
void WNAnalyticsService::appSettingPushTurnOn() { submitEvent("app.setting_push_turnon"); }
void WNAnalyticsService::appPlayChangeDataRate() { submitEvent("app.play_changedatarate"); }
void WNAnalyticsService::appPlayChangeDataRateLive() { submitEvent("app.play_changedatarate_live"); }
void WNAnalyticsService::appPrepareReplyComments() { submitEvent("app.prepare_reply_comments"); }
void WNAnalyticsService::appAlbumTab() { submitEvent("app.album_tab"); }
void WNAnalyticsService::appCommentClick() { submitEvent("app.comment.click"); }
void WNAnalyticsService::appCommentEnter() { submitEvent("app.comment.enter"); }

void WNAnalyticsService::appMenuLiveChange(const Value& menuId) {
    submitEvent("app.menu_live_change", "menuid", menuId);
}
void WNAnalyticsService::appMymatchCompetitionClick(const Value& identifier) {
    submitEvent("app.mymatch_competition_click", "id", identifier);
}
void WNAnalyticsService::appMymatchCompetitionMove(const Value& identifier) {
    submitEvent("app.mymatch_competition_move", "id", identifier);
}
void WNAnalyticsService::appSubscription(const Value& matchId) { submitEvent("app.subscription", "matchid", matchId); }
void WNAnalyticsService::appUnsubscriptionMatchdetail(const Value& matchId) {
    submitEvent("app.unsubscription_matchdetail", "matchid", matchId);
}
void WNAnalyticsService::appMatchPullDown(const Value& menuId) { submitEvent("app.match_pulldown", "menuid", menuId); }
void WNAnalyticsService::appMatchPullUp(const Value& menuId) { submitEvent("app.match_pullup", "menuid", menuId); }
void WNAnalyticsService::appTapCommentary(const Value& liveId) { submitEvent("app.tap_commentary", "liveid", liveId); }
void WNAnalyticsService::appMatchLineUpPv(const Value& matchId) {
    submitEvent("app.match_lineup_pv", "matchid", matchId);
}
void WNAnalyticsService::appSeeMatch(const Value& matchId) { submitEvent("app.see_match", "matchid", matchId); }
void WNAnalyticsService::appMenuNewsChange(const Value& menuId) {
    submitEvent("app.menu_news_change", "menuid", menuId);
}
void WNAnalyticsService::appNewsClick(const Value& newsId) { submitEvent("app.news_click", "newsid", newsId); }
void WNAnalyticsService::appNewsRelatedPart(const Value& newsId) {
    submitEvent("app.news_relatedpart", "newsid", newsId);
}
void WNAnalyticsService::appPrepareShareNews(const Value& newsId) {
    submitEvent("app.prepare_share_news", "newsid", newsId);
}
void WNAnalyticsService::appNewsFavorite(const Value& newsId) { submitEvent("app.news_favorite", "newsid", newsId); }
void WNAnalyticsService::appMenuStaticChange(const Value& cid) { submitEvent("app.menu_static_change", "cid", cid); }
void WNAnalyticsService::appTopicsClick(const Value& topicsId) {
    submitEvent("app.topics.click", "topicsid", topicsId);
}
void WNAnalyticsService::appTopicsFavorite(const Value& topicsId) {
    submitEvent("app.topics_favorite", "topicsid", topicsId);
}
void WNAnalyticsService::appUnsubscriptionMeTab(const Value& matchId) {
    submitEvent("app.unsubscription_metab", "matchid", matchId);
}
void WNAnalyticsService::appFavoriteNewsDelate(const Value& newsId) {
    submitEvent("app.favoritenews_delate", "newsid", newsId);
}
void WNAnalyticsService::appFavoriteTopicsDelate(const Value& topicsId) {
    submitEvent("app.favoritetopics_delate", "topicsid", topicsId);
}
void WNAnalyticsService::appFavoriteAlbumDelate(const Value& newsId) {
    submitEvent("app.favoritealbum_delate", "newsid", newsId);
}
void WNAnalyticsService::appPlaySeek(const Value& videoId) { submitEvent("app.play_seek", "vid", videoId); }
void WNAnalyticsService::appPlayPauseClick(const Value& videoId) {
    submitEvent("app.play_pause_click", "vid", videoId);
}
void WNAnalyticsService::appWatchVideo(const Value& videoId) { submitEvent("app.watch_video", "vid", videoId); }
void WNAnalyticsService::appPreparePostComments(const Value& identifier) {
    submitEvent("app.prepare_post_comments", "id", identifier);
}
void WNAnalyticsService::appPostComments(const Value& identifier) {
    submitEvent("app.post_comments", "id", identifier);
}
void WNAnalyticsService::appReadComments(const Value& identifier) {
    submitEvent("app.read_comments", "id", identifier);
}
void WNAnalyticsService::appPrepareShareMatch(const Value& matchId) {
    submitEvent("app.prepare_share_match", "matchid", matchId);
}
void WNAnalyticsService::appPushGot(const Value& identifier) { submitEvent("app.push_got", "id", identifier); }
void WNAnalyticsService::appPushOpen(const Value& identifier) { submitEvent("app.push_open", "id", identifier); }
void WNAnalyticsService::appAlbumPicClick(const Value& newsId) { submitEvent("app.album_pic_click", "newsid", newsId); }
void WNAnalyticsService::appAlbumShareAlbum(const Value& newsId) {
    submitEvent("app.prepare_share_album", "newsid", newsId);
}
void WNAnalyticsService::appAlbumFavorite(const Value& newsId) { submitEvent("app.album_favourite", "newsid", newsId); }

void WNAnalyticsService::appTopicsRelatedPart(const Value& topicsId, const Value& videoId) {
    submitEvent("app.topics_relatedpart", Value::Dictionary{{"topicsid", text(topicsId)}, {"videoid", text(videoId)}});
}

void WNAnalyticsService::appPlayFullScreenClick(const Value& videoId, const Value& liveId) {
    submitEvent("app.play_fullscreen_click", fullScreenParameters(videoId, liveId));
}

void WNAnalyticsService::appPlayFullScreen(const Value& videoId, const Value& liveId) {
    submitEvent("app.play_fullscreen", fullScreenParameters(videoId, liveId));
}
