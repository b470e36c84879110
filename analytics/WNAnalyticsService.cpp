#include "analytics/WNAnalyticsService.h"

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"

namespace {

using Value = foundation::PropertyList;

std::string text(const Value& value) { return value.asString(); }

void submit(const char* identifier, KJAnalyticsEvent::Parameters parameters = {}) {
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(identifier, std::move(parameters)));
}

void submit(const char* identifier, const char* key, const Value& value) {
    submit(identifier, Value::Dictionary{{key, text(value)}});
}

// The live id alone is never sent: without a video id the dictionary stays empty.
Value::Dictionary fullScreenParameters(const Value& videoId, const Value& liveId) {
    const std::string* video = videoId.stringValue();
    if (!video || video->empty()) return {};
    return {{"vid", *video}, {"liveid", text(liveId)}};
}

}  // namespace

void WNAnalyticsService::appDateChange() { submit("app.date_change"); }
void WNAnalyticsService::appCalendar() { submit("app.calendar"); }
void WNAnalyticsService::appCalendarChange() { submit("app.calendar_change"); }
void WNAnalyticsService::appCalendarToday() { submit("app.calendar_today"); }
void WNAnalyticsService::appMymatchClick() { submit("app.mymatch_click"); }
void WNAnalyticsService::appMatchLiveRefresh() { submit("app.match_live_refresh"); }
void WNAnalyticsService::appMatchDetailHighlightClick() { submit("app.matchdetail_highlight_click"); }
void WNAnalyticsService::appMatchDetailRecordClick() { submit("app.matchdetail_record_click"); }
void WNAnalyticsService::appBeforeMatchSupport() { submit("app.beforematch_support"); }
void WNAnalyticsService::appMatchFavoriteTeam() { submit("app.match_favoriteteam"); }
void WNAnalyticsService::appShareMatch() { submit("app.share_match"); }
void WNAnalyticsService::appNewsTab() { submit("app.newstab"); }
void WNAnalyticsService::appNewsPullRefresh() { submit("app.news_pullrefresh"); }
void WNAnalyticsService::appNewsUpMore() { submit("app.news_upmore"); }
void WNAnalyticsService::appStaticTab() { submit("app.statictab"); }
void WNAnalyticsService::appStaticRankClick() { submit("app.static_rankclick"); }
void WNAnalyticsService::appTopicsTab() { submit("app.topicstab"); }
void WNAnalyticsService::appMeTab() { submit("app.metab"); }
void WNAnalyticsService::appPrepareSignIn() { submit("app.prepare_signin"); }
void WNAnalyticsService::appSignOut() { submit("app.signout"); }
void WNAnalyticsService::appSigninCancel() { submit("app_signin_cancel"); }
void WNAnalyticsService::appSubscriptionDelateAll() { submit("app.menu_live_change"); }
void WNAnalyticsService::appFavoriteNewsDelateAll() { submit("app.favoritenews_delateall"); }
void WNAnalyticsService::appFavoriteTopicsDelateAll() { submit("app.favoritetopics_delateall"); }
void WNAnalyticsService::appSignIn() { submit("app.signin"); }
void WNAnalyticsService::appSignInFailed() { submit("app.signin_failed"); }
void WNAnalyticsService::appSignInSuccess() { submit("app.signin_success"); }
void WNAnalyticsService::appFeedBack() { submit("app.feedback"); }
void WNAnalyticsService::appSettingPushTurnDown() { submit("app.setting_push_turndown"); }
void WNAnalyticsService::appSettingPushTurnOn() { submit("app.setting_push_turnon"); }
void WNAnalyticsService::appPlayChangeDataRate() { submit("app.play_changedatarate"); }
void WNAnalyticsService::appPlayChangeDataRateLive() { submit("app.play_changedatarate_live"); }
void WNAnalyticsService::appPrepareReplyComments() { submit("app.prepare_reply_comments"); }
void WNAnalyticsService::appAlbumTab() { submit("app.album_tab"); }
void WNAnalyticsService::appCommentClick() { submit("app.comment.click"); }
void WNAnalyticsService::appCommentEnter() { submit("app.comment.enter"); }

void WNAnalyticsService::appMenuLiveChange(const Value& menuId) { submit("app.menu_live_change", "menuid", menuId); }
void WNAnalyticsService::appMymatchCompetitionClick(const Value& identifier) {
    submit("app.mymatch_competition_click", "id", identifier);
}
void WNAnalyticsService::appMymatchCompetitionMove(const Value& identifier) {
    submit("app.mymatch_competition_move", "id", identifier);
}
void WNAnalyticsService::appSubscription(const Value& matchId) { submit("app.subscription", "matchid", matchId); }
void WNAnalyticsService::appUnsubscriptionMatchdetail(const Value& matchId) {
    submit("app.unsubscription_matchdetail", "matchid", matchId);
}
void WNAnalyticsService::appMatchPullDown(const Value& menuId) { submit("app.match_pulldown", "menuid", menuId); }
void WNAnalyticsService::appMatchPullUp(const Value& menuId) { submit("app.match_pullup", "menuid", menuId); }
void WNAnalyticsService::appTapCommentary(const Value& liveId) { submit("app.tap_commentary", "liveid", liveId); }
void WNAnalyticsService::appMatchLineUpPv(const Value& matchId) { submit("app.match_lineup_pv", "matchid", matchId); }
void WNAnalyticsService::appSeeMatch(const Value& matchId) { submit("app.see_match", "matchid", matchId); }
void WNAnalyticsService::appMenuNewsChange(const Value& menuId) { submit("app.menu_news_change", "menuid", menuId); }
void WNAnalyticsService::appNewsClick(const Value& newsId) { submit("app.news_click", "newsid", newsId); }
void WNAnalyticsService::appNewsRelatedPart(const Value& newsId) { submit("app.news_relatedpart", "newsid", newsId); }
void WNAnalyticsService::appPrepareShareNews(const Value& newsId) {
    submit("app.prepare_share_news", "newsid", newsId);
}
void WNAnalyticsService::appNewsFavorite(const Value& newsId) { submit("app.news_favorite", "newsid", newsId); }
void WNAnalyticsService::appMenuStaticChange(const Value& cid) { submit("app.menu_static_change", "cid", cid); }
void WNAnalyticsService::appTopicsClick(const Value& topicsId) { submit("app.topics.click", "topicsid", topicsId); }
void WNAnalyticsService::appTopicsFavorite(const Value& topicsId) {
    submit("app.topics_favorite", "topicsid", topicsId);
}
void WNAnalyticsService::appUnsubscriptionMeTab(const Value& matchId) {
    submit("app.unsubscription_metab", "matchid", matchId);
}
void WNAnalyticsService::appFavoriteNewsDelate(const Value& newsId) {
    submit("app.favoritenews_delate", "newsid", newsId);
}
void WNAnalyticsService::appFavoriteTopicsDelate(const Value& topicsId) {
    submit("app.favoritetopics_delate", "topicsid", topicsId);
}
void WNAnalyticsService::appPlaySeek(const Value& videoId) { submit("app.play_seek", "vid", videoId); }
void WNAnalyticsService::appPlayPauseClick(const Value& videoId) { submit("app.play_pause_click", "vid", videoId); }
void WNAnalyticsService::appWatchVideo(const Value& videoId) { submit("app.watch_video", "vid", videoId); }
void WNAnalyticsService::appPreparePostComments(const Value& identifier) {
    submit("app.prepare_post_comments", "id", identifier);
}
void WNAnalyticsService::appPostComments(const Value& identifier) { submit("app.post_comments", "id", identifier); }
void WNAnalyticsService::appReadComments(const Value& identifier) { submit("app.read_comments", "id", identifier); }
void WNAnalyticsService::appPrepareShareMatch(const Value& matchId) {
    submit("app.prepare_share_match", "matchid", matchId);
}
void WNAnalyticsService::appPushGot(const Value& identifier) { submit("app.push_got", "id", identifier); }
void WNAnalyticsService::appPushOpen(const Value& identifier) { submit("app.push_open", "id", identifier); }
void WNAnalyticsService::appAlbumPicClick(const Value& newsId) { submit("app.album_pic_click", "newsid", newsId); }
void WNAnalyticsService::appAlbumShareAlbum(const Value& newsId) {
    submit("app.prepare_share_album", "newsid", newsId);
}
void WNAnalyticsService::appAlbumFavorite(const Value& newsId) { submit("app.album_favourite", "newsid", newsId); }

void WNAnalyticsService::appTopicsRelatedPart(const Value& topicsId, const Value& videoId) {
    submit("app.topics_relatedpart", Value::Dictionary{{"topicsid", text(topicsId)}, {"videoid", text(videoId)}});
}

void WNAnalyticsService::appPlayFullScreenClick(const Value& videoId, const Value& liveId) {
    submit("app.play_fullscreen_click", fullScreenParameters(videoId, liveId));
}

void WNAnalyticsService::appPlayFullScreen(const Value& videoId, const Value& liveId) {
    submit("app.play_fullscreen", fullScreenParameters(videoId, liveId));
}
