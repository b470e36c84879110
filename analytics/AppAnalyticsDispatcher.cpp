#include "analytics/AppAnalyticsDispatcher.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "analytics/KJAnalytics.h"
#include "analytics/KJAnalyticsEvent.h"

namespace {

using Value = foundation::PropertyList;
using Entry = std::pair<const char*, Value>;

// The page name a subscription is reported from when the caller names none.
constexpr const char* kMatchDetailPageName = "比赛详情";

std::string identifierFor(const char* action) { return std::string("iosapp.") + action; }

void submit(const char* action) {
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(identifierFor(action)));
}

void submit(const char* action, std::initializer_list<Entry> entries) {
    Value::Dictionary parameters;
    for (const auto& [key, value] : entries) {
        if (!value.isNull()) parameters.emplace(key, value);
    }
    KJAnalytics::submitEvent(KJAnalyticsEvent::eventWithIdentifier(identifierFor(action), std::move(parameters)));
}

Value valueOr(const Value& value, const char* fallback) { return value.isNull() ? Value(fallback) : value; }

bool isNonEmptyText(const Value& value) {
    const std::string* text = value.stringValue();
    return text && !text->empty();
}

void submitCommentsEvent(const char* action, int64_t sourceType, const Value& sourceId, const Value& sourceName) {
    submit(action, {{"source_type", sourceType}, {"source_id", sourceId}, {"source_name", sourceName}});
}

void submitReplyEvent(const char* action, const Value& commentId, int64_t sourceType, const Value& sourceName,
                      const Value& sourceId) {
    submit(action, {{"comments_id", commentId},
                    {"source_type", sourceType},
                    {"source_id", sourceId},
                    {"source_name", sourceName}});
}

void submitShareEvent(const char* action, const char* idKey, const Value& id, const Value& channel,
                      const Value& pageName) {
    submit(action, {{idKey, id}, {"page_name", pageName}, {"platform", channel}});
}

}  // namespace

void AppAnalyticsDispatcher::liveMatchRoomSessionTimeInSeconds(double seconds) {
    KJAnalytics::submitEvent(
        KJAnalyticsTimingEvent::eventWithIdentifier(identifierFor("live_match_room_session"), {}, seconds));
}

void AppAnalyticsDispatcher::watchVideoEventWithVideoID(const Value& videoId, int64_t videoKind,
                                                        const Value& pageName) {
    submit("watch_video", {{"video_id", videoId}, {"video_type", videoKind}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::unsubscriptionEventWithMatchID(const Value&, const Value&, const Value&) {}

void AppAnalyticsDispatcher::subscriptionEventWithMatchID(const Value& matchId, const Value& matchName,
                                                          const Value& pageName) {
    submit("subscription", {{"match_id", matchId},
                            {"match_name", valueOr(matchName, "")},
                            {"page_name", valueOr(pageName, kMatchDetailPageName)}});
}

void AppAnalyticsDispatcher::readMatchDetailsEventWithMatchID(const Value& matchId, const Value& menuName,
                                                              const Value& pageName) {
    submit("see_match", {{"match_id", matchId}, {"menu_name", menuName}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::selectAppMenuWithName(const Value& name, const Value& pageName) {
    submit("switch_appmenu", {{"menu_name", name}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::selectCommentaryEventWithName(const Value& name, const Value& pageName) {
    submit("tap_commentary", {{"commentary", name}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::prepareToPostCommentsEventWithSourceType(int64_t sourceType, const Value& sourceId,
                                                                      const Value& sourceName) {
    submitCommentsEvent("prepare_post_comments", sourceType, sourceId, sourceName);
}

void AppAnalyticsDispatcher::postCommentsCompletionEventWithSourceType(int64_t sourceType, const Value& sourceId,
                                                                       const Value& sourceName) {
    submitCommentsEvent("post_comments", sourceType, sourceId, sourceName);
}

void AppAnalyticsDispatcher::readCommentsEventWithSourceType(int64_t sourceType, const Value& sourceId,
                                                             const Value& sourceName) {
    submitCommentsEvent("read_comments", sourceType, sourceId, sourceName);
}

void AppAnalyticsDispatcher::replyCommentsCompletionEventWithID(const Value& commentId, int64_t sourceType,
                                                                const Value& sourceName, const Value& sourceId) {
    submitReplyEvent("reply_comments", commentId, sourceType, sourceName, sourceId);
}

void AppAnalyticsDispatcher::prepareToReplyCommentsEventWithID(const Value& commentId, int64_t sourceType,
                                                               const Value& sourceName, const Value& sourceId) {
    submitReplyEvent("prepare_reply_comments", commentId, sourceType, sourceName, sourceId);
}

void AppAnalyticsDispatcher::readMatchRelatedNewsEventWithID(const Value& newsId, const Value& fromMatch,
                                                             const Value& pageName) {
    submit("read_match_news", {{"news_id", newsId}, {"match_id", fromMatch}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::prepareToShareMatchEventWithID(const Value& matchId, const Value& channel,
                                                            const Value& pageName) {
    submitShareEvent("prepare_share_match", "match_id", matchId, channel, pageName);
}

void AppAnalyticsDispatcher::shareMatchCompletionEventWithID(const Value& matchId, const Value& channel,
                                                             const Value& pageName) {
    submitShareEvent("share_match", "match_id", matchId, channel, pageName);
}

void AppAnalyticsDispatcher::prepareToShareNewsEventWithID(const Value& newsId, const Value& channel,
                                                           const Value& pageName) {
    submitShareEvent("prepare_share_news", "news_id", newsId, channel, pageName);
}

void AppAnalyticsDispatcher::reportPushActiveWithID(const Value& pushId) {
    submit("report_PushActive", {{"pushID", valueOr(pushId, "")}});
}

void AppAnalyticsDispatcher::shareNewsCompletionEventWithID(const Value& newsId, const Value& channel,
                                                            const Value& pageName) {
    submitShareEvent("share_news", "news_id", newsId, channel, pageName);
}

void AppAnalyticsDispatcher::readMatchEventNewsEventWithID(const Value& newsId, const Value& pageName) {
    if (!isNonEmptyText(newsId) || !isNonEmptyText(pageName)) return;
    submit("read_matchevent_news", {{"news_id", newsId}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::readHeadlineImageNewsEventWithID(const Value& newsId, int64_t position,
                                                              const Value& pageName) {
    submit("read_headline_news", {{"news_id", newsId}, {"position", position}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::readRelatedNewsWithID(const Value& newsId, int64_t position, const Value& pageName) {
    submit("read_related_news", {{"target_news_id", newsId}, {"position", position}, {"page_name", pageName}});
}

void AppAnalyticsDispatcher::prepareToSigninEvent() { submit("prepare_signin"); }

void AppAnalyticsDispatcher::signinEventViaChannel(const Value& channel) { submit("signin", {{"platform", channel}}); }

void AppAnalyticsDispatcher::signinEventFailedViaChannel(const Value& channel) {
    submit("signin_failed", {{"platform", channel}});
}

void AppAnalyticsDispatcher::signinEventSuccessViaChannel(const Value& channel) {
    submit("signin_success", {{"platform", channel}});
}

void AppAnalyticsDispatcher::cancelSiginEvent() { submit("signin_cancel"); }

void AppAnalyticsDispatcher::signoutEvent() { submit("signout"); }
