#pragma once

#include "platform/foundation/PropertyList.h"

// The application's catalogue of user actions, one operation per action.
// Each submits one event to the analytics registry. An argument is sent as
// text under the operation's key: a number as its decimal digits, a missing
// (null) value as the empty text.
class WNAnalyticsService {
public:
    using Value = foundation::PropertyList;

    // Without parameters.
    // When the live hall builds the page of a day.
    static void appDateChange();
    // When the calendar button of the match list is pressed.
    static void appCalendar();
    // When a date is picked in the calendar.
    static void appCalendarChange();
    // When the calendar's today button is pressed.
    static void appCalendarToday();
    // When the live tab's reservation (my matches) button is pressed.
    static void appMymatchClick();
    // When the live tab is about to appear.
    static void appMatchLiveRefresh();
    // When the play action of a match row starts highlights.
    static void appMatchDetailHighlightClick();
    // When the play action of a match row starts the recording.
    static void appMatchDetailRecordClick();
    // When the support button of the pre-match vote view is pressed.
    static void appBeforeMatchSupport();
    // When a team is liked in the chat room's like control.
    static void appMatchFavoriteTeam();
    // When the share button of the match page's player is pressed.
    static void appShareMatch();
    // When the news tab is about to appear.
    static void appNewsTab();
    // When a news list is refreshed by pulling down.
    static void appNewsPullRefresh();
    // When a news list loads more by pulling up.
    static void appNewsUpMore();
    // When the data tab has appeared.
    static void appStaticTab();
    // When the ranking page of the data tab has appeared.
    static void appStaticRankClick();
    // When the topics tab is about to appear.
    static void appTopicsTab();
    // When the mine tab is about to appear.
    static void appMeTab();
    // When a login is requested (by the match page's player, the comment page, the chat room or the login button of
    // the mine page).
    static void appPrepareSignIn();
    // When the user confirms signing out.
    static void appSignOut();
    // When the login page is closed without logging in (close button, or a touch outside).
    static void appSigninCancel();
    // When the reservation list is emptied.
    static void appSubscriptionDelateAll();
    // When the collected news are all deleted.
    static void appFavoriteNewsDelateAll();
    // When the collected topics are all deleted.
    static void appFavoriteTopicsDelateAll();
    // When the collected albums are all deleted.
    static void appFavoriteAlbumDelateAll();
    // When the login button is pressed.
    static void appSignIn();
    // When a login with the own account or through an external account fails.
    static void appSignInFailed();
    // When an own login succeeds.
    static void appSignInSuccess();
    // Not called yet.
    static void appFeedBack();
    // When push notifications are switched off.
    static void appSettingPushTurnDown();
    // When push notifications are switched on.
    static void appSettingPushTurnOn();
    // Not called yet.
    static void appPlayChangeDataRate();
    // Not called yet.
    static void appPlayChangeDataRateLive();
    // When the comment page opens the composer for a new comment.
    static void appPrepareReplyComments();
    // When the albums tab has appeared.
    static void appAlbumTab();
    // When a comment button is pressed (album browser, title tool bar, news detail, topic detail).
    static void appCommentClick();
    // When the label of the comment entry bar is tapped.
    static void appCommentEnter();

    // One value under one key.
    // When the live tab builds the page of a menu (the menu's resource id).
    static void appMenuLiveChange(const Value& menuId = {});
    // When a competition is chosen in the reservation view (competition id).
    static void appMymatchCompetitionClick(const Value& identifier = {});
    // When a competition is moved in the reservation view's sorted grid (competition id).
    static void appMymatchCompetitionMove(const Value& identifier = {});
    // When a match is reserved (match id).
    static void appSubscription(const Value& matchId = {});
    // When a reservation is cancelled on a match (match id).
    static void appUnsubscriptionMatchdetail(const Value& matchId = {});
    // When a live-hall match list is refreshed by pulling down (the menu's resource id).
    static void appMatchPullDown(const Value& menuId = {});
    // When a live-hall match list loads more by pulling up (the menu's resource id).
    static void appMatchPullUp(const Value& menuId = {});
    // When the commentary source is switched on the live-action view (live id).
    static void appTapCommentary(const Value& liveId = {});
    // When the football line-up page has appeared (match id).
    static void appMatchLineUpPv(const Value& matchId = {});
    // Not called yet.
    static void appSeeMatch(const Value& matchId = {});
    // When the news tab builds the page of a menu (menu id).
    static void appMenuNewsChange(const Value& menuId = {});
    // When a news row is selected (news id).
    static void appNewsClick(const Value& newsId = {});
    // When a related news item is selected (news id).
    static void appNewsRelatedPart(const Value& newsId = {});
    // When the share panel opens on a news item or news detail page (news id).
    static void appPrepareShareNews(const Value& newsId = {});
    // When a news item is collected (news id).
    static void appNewsFavorite(const Value& newsId = {});
    // When the data tab builds the page of a menu (the menu's resource id).
    static void appMenuStaticChange(const Value& cid = {});
    // When a topic row is selected (topic id).
    static void appTopicsClick(const Value& topicsId = {});
    // When a topic is collected (topic id).
    static void appTopicsFavorite(const Value& topicsId = {});
    // When a reservation is removed in the mine pages (match id).
    static void appUnsubscriptionMeTab(const Value& matchId = {});
    // When one collected news item is deleted (news id).
    static void appFavoriteNewsDelate(const Value& newsId = {});
    // When one collected topic is deleted (topic id).
    static void appFavoriteTopicsDelate(const Value& topicsId = {});
    // When one collected album is deleted (album id).
    static void appFavoriteAlbumDelate(const Value& newsId = {});
    // Not called yet.
    static void appPlaySeek(const Value& videoId = {});
    // When the user pauses or resumes an embedded player (video id).
    static void appPlayPauseClick(const Value& videoId = {});
    // When an embedded player starts a video (video id).
    static void appWatchVideo(const Value& videoId = {});
    // When the comment page opens the composer to reply to a comment (subject id).
    static void appPreparePostComments(const Value& identifier = {});
    // When the composer has sent a reply to a comment (subject id).
    static void appPostComments(const Value& identifier = {});
    // When the comment page loads (subject id).
    static void appReadComments(const Value& identifier = {});
    // When the match page opens the share panel (match id).
    static void appPrepareShareMatch(const Value& matchId = {});
    // When a push notification has arrived (push id).
    static void appPushGot(const Value& identifier = {});
    // When a push notification is opened (push id).
    static void appPushOpen(const Value& identifier = {});
    // When the album browser switches its display mode on a picture tap (album id).
    static void appAlbumPicClick(const Value& newsId = {});
    // When an album is about to be shared from the albums tab or the album browser (album id).
    static void appAlbumShareAlbum(const Value& newsId = {});
    // When an album is collected (album id).
    static void appAlbumFavorite(const Value& newsId = {});

    // Two values, both always sent.
    // When a video is picked in a topic's video collection.
    static void appTopicsRelatedPart(const Value& topicsId = {}, const Value& videoId = {});
    // When an embedded player enters full screen: "vid" and "liveid" when the
    // video id is a non-empty text, else no parameters at all.
    static void appPlayFullScreenClick(const Value& videoId = {}, const Value& liveId = {});
    static void appPlayFullScreen(const Value& videoId = {}, const Value& liveId = {});
};
