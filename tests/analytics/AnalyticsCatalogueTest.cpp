#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "analytics/AppAnalyticsDispatcher.h"
#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"
#include "analytics/KJAnalyticsProvider.h"
#include "analytics/WNAnalyticsService.h"

namespace {

using S = WNAnalyticsService;
using A = AppAnalyticsDispatcher;
using D = foundation::PropertyList::Dictionary;
using Value = foundation::PropertyList;

// Keeps every event it is handed, timing events included.
class CapturingProvider : public KJAnalyticsProvider {
public:
    void startupWithConfiguration(const std::shared_ptr<KJAnalyticsConfiguration>&) override {}
    void submitEvent(const std::shared_ptr<KJAnalyticsEvent>& event) override { events.push_back(event); }
    void didEnterPage(const std::string&) override {}
    void didLeavePage(const std::string&) override {}
    bool respondsTo(Operation operation) const override { return operation == Operation::submitTimingEvent; }
    void submitTimingEvent(const std::shared_ptr<KJAnalyticsTimingEvent>& event) override { events.push_back(event); }

    std::vector<std::shared_ptr<KJAnalyticsEvent>> events;
};

class AnalyticsCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        KJAnalytics::resetForTesting();
        KJAnalytics::registerProvider(provider);
    }
    void TearDown() override { KJAnalytics::resetForTesting(); }

    // The one event an operation sent, or null when it sent none.
    std::shared_ptr<KJAnalyticsEvent> sent(const std::function<void()>& operation) {
        provider->events.clear();
        operation();
        EXPECT_LE(provider->events.size(), 1u);
        return provider->events.empty() ? nullptr : provider->events.front();
    }

    std::shared_ptr<CapturingProvider> provider = std::make_shared<CapturingProvider>();
};

struct Row {
    const char* operation;
    std::function<void()> call;
    const char* identifier;
    std::optional<D> parameters;
};

TEST_F(AnalyticsCatalogueTest, EveryOperationSendsItsIdentifierAndKeys) {
    const Row rows[] = {
        {"appDateChange", [] { S::appDateChange(); }, "app.date_change", std::nullopt},
        {"appCalendar", [] { S::appCalendar(); }, "app.calendar", std::nullopt},
        {"appCalendarChange", [] { S::appCalendarChange(); }, "app.calendar_change", std::nullopt},
        {"appCalendarToday", [] { S::appCalendarToday(); }, "app.calendar_today", std::nullopt},
        {"appMymatchClick", [] { S::appMymatchClick(); }, "app.mymatch_click", std::nullopt},
        {"appMatchLiveRefresh", [] { S::appMatchLiveRefresh(); }, "app.match_live_refresh", std::nullopt},
        {"appMatchDetailHighlightClick", [] { S::appMatchDetailHighlightClick(); }, "app.matchdetail_highlight_click",
         std::nullopt},
        {"appMatchDetailRecordClick", [] { S::appMatchDetailRecordClick(); }, "app.matchdetail_record_click",
         std::nullopt},
        {"appBeforeMatchSupport", [] { S::appBeforeMatchSupport(); }, "app.beforematch_support", std::nullopt},
        {"appMatchFavoriteTeam", [] { S::appMatchFavoriteTeam(); }, "app.match_favoriteteam", std::nullopt},
        {"appShareMatch", [] { S::appShareMatch(); }, "app.share_match", std::nullopt},
        {"appNewsTab", [] { S::appNewsTab(); }, "app.newstab", std::nullopt},
        {"appNewsPullRefresh", [] { S::appNewsPullRefresh(); }, "app.news_pullrefresh", std::nullopt},
        {"appNewsUpMore", [] { S::appNewsUpMore(); }, "app.news_upmore", std::nullopt},
        {"appStaticTab", [] { S::appStaticTab(); }, "app.statictab", std::nullopt},
        {"appStaticRankClick", [] { S::appStaticRankClick(); }, "app.static_rankclick", std::nullopt},
        {"appTopicsTab", [] { S::appTopicsTab(); }, "app.topicstab", std::nullopt},
        {"appMeTab", [] { S::appMeTab(); }, "app.metab", std::nullopt},
        {"appPrepareSignIn", [] { S::appPrepareSignIn(); }, "app.prepare_signin", std::nullopt},
        {"appSignOut", [] { S::appSignOut(); }, "app.signout", std::nullopt},
        {"appSigninCancel", [] { S::appSigninCancel(); }, "app_signin_cancel", std::nullopt},
        {"appSubscriptionDelateAll", [] { S::appSubscriptionDelateAll(); }, "app.menu_live_change", std::nullopt},
        {"appFavoriteNewsDelateAll", [] { S::appFavoriteNewsDelateAll(); }, "app.favoritenews_delateall", std::nullopt},
        {"appFavoriteTopicsDelateAll", [] { S::appFavoriteTopicsDelateAll(); }, "app.favoritetopics_delateall",
         std::nullopt},
        {"appFavoriteAlbumDelateAll", [] { S::appFavoriteAlbumDelateAll(); }, "app.favoritealbum_delateall",
         std::nullopt},
        {"appSignIn", [] { S::appSignIn(); }, "app.signin", std::nullopt},
        {"appSignInFailed", [] { S::appSignInFailed(); }, "app.signin_failed", std::nullopt},
        {"appSignInSuccess", [] { S::appSignInSuccess(); }, "app.signin_success", std::nullopt},
        {"appFeedBack", [] { S::appFeedBack(); }, "app.feedback", std::nullopt},
        {"appSettingPushTurnDown", [] { S::appSettingPushTurnDown(); }, "app.setting_push_turndown", std::nullopt},
        {"appSettingPushTurnOn", [] { S::appSettingPushTurnOn(); }, "app.setting_push_turnon", std::nullopt},
        {"appPlayChangeDataRate", [] { S::appPlayChangeDataRate(); }, "app.play_changedatarate", std::nullopt},
        {"appPlayChangeDataRateLive", [] { S::appPlayChangeDataRateLive(); }, "app.play_changedatarate_live",
         std::nullopt},
        {"appPrepareReplyComments", [] { S::appPrepareReplyComments(); }, "app.prepare_reply_comments", std::nullopt},
        {"appAlbumTab", [] { S::appAlbumTab(); }, "app.album_tab", std::nullopt},
        {"appCommentClick", [] { S::appCommentClick(); }, "app.comment.click", std::nullopt},
        {"appCommentEnter", [] { S::appCommentEnter(); }, "app.comment.enter", std::nullopt},
        {"appMenuLiveChange", [] { S::appMenuLiveChange(7); }, "app.menu_live_change", D{{"menuid", "7"}}},
        {"appMymatchCompetitionClick", [] { S::appMymatchCompetitionClick(7); }, "app.mymatch_competition_click",
         D{{"id", "7"}}},
        {"appMymatchCompetitionMove", [] { S::appMymatchCompetitionMove(7); }, "app.mymatch_competition_move",
         D{{"id", "7"}}},
        {"appSubscription", [] { S::appSubscription(7); }, "app.subscription", D{{"matchid", "7"}}},
        {"appUnsubscriptionMatchdetail", [] { S::appUnsubscriptionMatchdetail(7); }, "app.unsubscription_matchdetail",
         D{{"matchid", "7"}}},
        {"appMatchPullDown", [] { S::appMatchPullDown(7); }, "app.match_pulldown", D{{"menuid", "7"}}},
        {"appMatchPullUp", [] { S::appMatchPullUp(7); }, "app.match_pullup", D{{"menuid", "7"}}},
        {"appTapCommentary", [] { S::appTapCommentary(7); }, "app.tap_commentary", D{{"liveid", "7"}}},
        {"appMatchLineUpPv", [] { S::appMatchLineUpPv(7); }, "app.match_lineup_pv", D{{"matchid", "7"}}},
        {"appSeeMatch", [] { S::appSeeMatch(7); }, "app.see_match", D{{"matchid", "7"}}},
        {"appMenuNewsChange", [] { S::appMenuNewsChange(7); }, "app.menu_news_change", D{{"menuid", "7"}}},
        {"appNewsClick", [] { S::appNewsClick(7); }, "app.news_click", D{{"newsid", "7"}}},
        {"appNewsRelatedPart", [] { S::appNewsRelatedPart(7); }, "app.news_relatedpart", D{{"newsid", "7"}}},
        {"appPrepareShareNews", [] { S::appPrepareShareNews(7); }, "app.prepare_share_news", D{{"newsid", "7"}}},
        {"appNewsFavorite", [] { S::appNewsFavorite(7); }, "app.news_favorite", D{{"newsid", "7"}}},
        {"appMenuStaticChange", [] { S::appMenuStaticChange(7); }, "app.menu_static_change", D{{"cid", "7"}}},
        {"appTopicsClick", [] { S::appTopicsClick(7); }, "app.topics.click", D{{"topicsid", "7"}}},
        {"appTopicsFavorite", [] { S::appTopicsFavorite(7); }, "app.topics_favorite", D{{"topicsid", "7"}}},
        {"appUnsubscriptionMeTab", [] { S::appUnsubscriptionMeTab(7); }, "app.unsubscription_metab",
         D{{"matchid", "7"}}},
        {"appFavoriteNewsDelate", [] { S::appFavoriteNewsDelate(7); }, "app.favoritenews_delate", D{{"newsid", "7"}}},
        {"appFavoriteTopicsDelate", [] { S::appFavoriteTopicsDelate(7); }, "app.favoritetopics_delate",
         D{{"topicsid", "7"}}},
        {"appFavoriteAlbumDelate", [] { S::appFavoriteAlbumDelate(7); }, "app.favoritealbum_delate",
         D{{"newsid", "7"}}},
        {"appPlaySeek", [] { S::appPlaySeek(7); }, "app.play_seek", D{{"vid", "7"}}},
        {"appPlayPauseClick", [] { S::appPlayPauseClick(7); }, "app.play_pause_click", D{{"vid", "7"}}},
        {"appWatchVideo", [] { S::appWatchVideo(7); }, "app.watch_video", D{{"vid", "7"}}},
        {"appPreparePostComments", [] { S::appPreparePostComments(7); }, "app.prepare_post_comments", D{{"id", "7"}}},
        {"appPostComments", [] { S::appPostComments(7); }, "app.post_comments", D{{"id", "7"}}},
        {"appReadComments", [] { S::appReadComments(7); }, "app.read_comments", D{{"id", "7"}}},
        {"appPrepareShareMatch", [] { S::appPrepareShareMatch(7); }, "app.prepare_share_match", D{{"matchid", "7"}}},
        {"appPushGot", [] { S::appPushGot(7); }, "app.push_got", D{{"id", "7"}}},
        {"appPushOpen", [] { S::appPushOpen(7); }, "app.push_open", D{{"id", "7"}}},
        {"appAlbumPicClick", [] { S::appAlbumPicClick(7); }, "app.album_pic_click", D{{"newsid", "7"}}},
        {"appAlbumShareAlbum", [] { S::appAlbumShareAlbum(7); }, "app.prepare_share_album", D{{"newsid", "7"}}},
        {"appAlbumFavorite", [] { S::appAlbumFavorite(7); }, "app.album_favourite", D{{"newsid", "7"}}},
        {"appTopicsRelatedPart", [] { S::appTopicsRelatedPart(3, "v9"); }, "app.topics_relatedpart",
         D{{"topicsid", "3"}, {"videoid", "v9"}}},
        {"appPlayFullScreenClick", [] { S::appPlayFullScreenClick("v1", 5); }, "app.play_fullscreen_click",
         D{{"vid", "v1"}, {"liveid", "5"}}},
        {"appPlayFullScreen", [] { S::appPlayFullScreen("v1", "l2"); }, "app.play_fullscreen",
         D{{"vid", "v1"}, {"liveid", "l2"}}},

        {"liveMatchRoomSessionTimeInSeconds", [] { A::liveMatchRoomSessionTimeInSeconds(90); },
         "iosapp.live_match_room_session", std::nullopt},
        {"watchVideoEventWithVideoID", [] { A::watchVideoEventWithVideoID("v1", 2, "p"); }, "iosapp.watch_video",
         D{{"video_id", "v1"}, {"video_type", 2}, {"page_name", "p"}}},
        {"subscriptionEventWithMatchID", [] { A::subscriptionEventWithMatchID("m1", "决赛", "p"); },
         "iosapp.subscription", D{{"match_id", "m1"}, {"match_name", "决赛"}, {"page_name", "p"}}},
        {"readMatchDetailsEventWithMatchID", [] { A::readMatchDetailsEventWithMatchID("m1", "足球", "p"); },
         "iosapp.see_match", D{{"match_id", "m1"}, {"menu_name", "足球"}, {"page_name", "p"}}},
        {"selectAppMenuWithName", [] { A::selectAppMenuWithName("足球", "p"); }, "iosapp.switch_appmenu",
         D{{"menu_name", "足球"}, {"page_name", "p"}}},
        {"selectCommentaryEventWithName", [] { A::selectCommentaryEventWithName("c", "p"); }, "iosapp.tap_commentary",
         D{{"commentary", "c"}, {"page_name", "p"}}},
        {"prepareToPostCommentsEventWithSourceType", [] { A::prepareToPostCommentsEventWithSourceType(1, "s1", "n"); },
         "iosapp.prepare_post_comments", D{{"source_type", 1}, {"source_id", "s1"}, {"source_name", "n"}}},
        {"postCommentsCompletionEventWithSourceType",
         [] { A::postCommentsCompletionEventWithSourceType(1, "s1", "n"); }, "iosapp.post_comments",
         D{{"source_type", 1}, {"source_id", "s1"}, {"source_name", "n"}}},
        {"readCommentsEventWithSourceType", [] { A::readCommentsEventWithSourceType(1, "s1", "n"); },
         "iosapp.read_comments", D{{"source_type", 1}, {"source_id", "s1"}, {"source_name", "n"}}},
        {"replyCommentsCompletionEventWithID", [] { A::replyCommentsCompletionEventWithID("c1", 2, "n", "s1"); },
         "iosapp.reply_comments",
         D{{"comments_id", "c1"}, {"source_type", 2}, {"source_id", "s1"}, {"source_name", "n"}}},
        {"prepareToReplyCommentsEventWithID", [] { A::prepareToReplyCommentsEventWithID("c1", 2, "n", "s1"); },
         "iosapp.prepare_reply_comments",
         D{{"comments_id", "c1"}, {"source_type", 2}, {"source_id", "s1"}, {"source_name", "n"}}},
        {"readMatchRelatedNewsEventWithID", [] { A::readMatchRelatedNewsEventWithID("n1", "m1", "p"); },
         "iosapp.read_match_news", D{{"news_id", "n1"}, {"match_id", "m1"}, {"page_name", "p"}}},
        {"prepareToShareMatchEventWithID", [] { A::prepareToShareMatchEventWithID("m1", "wechat", "p"); },
         "iosapp.prepare_share_match", D{{"match_id", "m1"}, {"page_name", "p"}, {"platform", "wechat"}}},
        {"shareMatchCompletionEventWithID", [] { A::shareMatchCompletionEventWithID("m1", "wechat", "p"); },
         "iosapp.share_match", D{{"match_id", "m1"}, {"page_name", "p"}, {"platform", "wechat"}}},
        {"prepareToShareNewsEventWithID", [] { A::prepareToShareNewsEventWithID("n1", "weibo", "p"); },
         "iosapp.prepare_share_news", D{{"news_id", "n1"}, {"page_name", "p"}, {"platform", "weibo"}}},
        {"reportPushActiveWithID", [] { A::reportPushActiveWithID("x1"); }, "iosapp.report_PushActive",
         D{{"pushID", "x1"}}},
        {"shareNewsCompletionEventWithID", [] { A::shareNewsCompletionEventWithID("n1", "weibo", "p"); },
         "iosapp.share_news", D{{"news_id", "n1"}, {"page_name", "p"}, {"platform", "weibo"}}},
        {"readMatchEventNewsEventWithID", [] { A::readMatchEventNewsEventWithID("n1", "p"); },
         "iosapp.read_matchevent_news", D{{"news_id", "n1"}, {"page_name", "p"}}},
        {"readHeadlineImageNewsEventWithID", [] { A::readHeadlineImageNewsEventWithID("n1", 4, "p"); },
         "iosapp.read_headline_news", D{{"news_id", "n1"}, {"position", 4}, {"page_name", "p"}}},
        {"readRelatedNewsWithID", [] { A::readRelatedNewsWithID("n1", 4, "p"); }, "iosapp.read_related_news",
         D{{"target_news_id", "n1"}, {"position", 4}, {"page_name", "p"}}},
        {"prepareToSigninEvent", [] { A::prepareToSigninEvent(); }, "iosapp.prepare_signin", std::nullopt},
        {"signinEventViaChannel", [] { A::signinEventViaChannel("qq"); }, "iosapp.signin", D{{"platform", "qq"}}},
        {"signinEventFailedViaChannel", [] { A::signinEventFailedViaChannel("qq"); }, "iosapp.signin_failed",
         D{{"platform", "qq"}}},
        {"signinEventSuccessViaChannel", [] { A::signinEventSuccessViaChannel("qq"); }, "iosapp.signin_success",
         D{{"platform", "qq"}}},
        {"cancelSiginEvent", [] { A::cancelSiginEvent(); }, "iosapp.signin_cancel", std::nullopt},
        {"signoutEvent", [] { A::signoutEvent(); }, "iosapp.signout", std::nullopt},
    };
    for (const auto& row : rows) {
        auto event = sent(row.call);
        ASSERT_NE(event, nullptr) << row.operation;
        EXPECT_EQ(event->identifier, row.identifier) << row.operation;
        EXPECT_EQ(event->name, row.identifier) << row.operation;
        EXPECT_EQ(event->parameters, row.parameters) << row.operation;
    }
    EXPECT_EQ(sent([] { A::unsubscriptionEventWithMatchID("m1", "n", "p"); }), nullptr);
}

TEST_F(AnalyticsCatalogueTest, MissingValuesBecomeEmptyTextOrTheirDefaults) {
    struct Case {
        const char* what;
        std::function<void()> call;
        std::optional<D> parameters;
    };
    const Case cases[] = {
        {"number", [] { S::appNewsClick(12345); }, D{{"newsid", "12345"}}},
        {"nothing", [] { S::appNewsClick(); }, D{{"newsid", ""}}},
        {"null placeholder", [] { S::appNewsClick(nullptr); }, D{{"newsid", ""}}},
        {"both missing", [] { S::appTopicsRelatedPart(); }, D{{"topicsid", ""}, {"videoid", ""}}},
        {"video without live id", [] { S::appPlayFullScreen("v1"); }, D{{"vid", "v1"}, {"liveid", ""}}},
        {"empty video id", [] { S::appPlayFullScreen("", "l1"); }, D{}},
        {"no video id", [] { S::appPlayFullScreenClick(nullptr, "l1"); }, D{}},
        {"subscription defaults", [] { A::subscriptionEventWithMatchID("m1"); },
         D{{"match_id", "m1"}, {"match_name", ""}, {"page_name", "比赛详情"}}},
        {"push id default", [] { A::reportPushActiveWithID(); }, D{{"pushID", ""}}},
        {"ids stay as given", [] { A::signinEventViaChannel(3); }, D{{"platform", 3}}},
        {"missing value without a default", [] { A::selectAppMenuWithName("足球", nullptr); },
         D{{"menu_name", "足球"}}},
    };
    for (const auto& c : cases) {
        auto event = sent(c.call);
        ASSERT_NE(event, nullptr) << c.what;
        EXPECT_EQ(event->parameters, c.parameters) << c.what;
    }
}

TEST_F(AnalyticsCatalogueTest, MatchEventNewsNeedsBothTextsAndTheSessionIsATimingEvent) {
    for (const auto& idAndPage : {std::pair<Value, Value>{"n1", ""}, {"", "p"}, {nullptr, "p"}, {7, "p"}}) {
        EXPECT_EQ(sent([&] { A::readMatchEventNewsEventWithID(idAndPage.first, idAndPage.second); }), nullptr);
    }
    auto timing =
        std::dynamic_pointer_cast<KJAnalyticsTimingEvent>(sent([] { A::liveMatchRoomSessionTimeInSeconds(42.5); }));
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(timing->duration, 42.5);
    EXPECT_FALSE(timing->parameters.has_value());
}

}  // namespace
