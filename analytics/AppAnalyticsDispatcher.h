#pragma once
#include <cstdint>

#include "platform/foundation/PropertyList.h"

// The second catalogue of user actions: identifiers "iosapp.<action>" and
// richer parameters. Values go into the event as given (texts stay texts,
// numbers stay numbers); a missing (null) value leaves its key out, except
// where an operation names a default.
class AppAnalyticsDispatcher {
public:
    using Value = foundation::PropertyList;

    // A timing event without parameters; reaches only providers that take timing events.
    static void liveMatchRoomSessionTimeInSeconds(double seconds);
    static void watchVideoEventWithVideoID(const Value& videoId, int64_t videoKind, const Value& pageName);
    // Sends nothing.
    static void unsubscriptionEventWithMatchID(const Value& matchId, const Value& matchName, const Value& pageName);
    // A missing match name is sent as "", a missing page name as the match detail page's.
    static void subscriptionEventWithMatchID(const Value& matchId, const Value& matchName = {},
                                             const Value& pageName = {});
    static void readMatchDetailsEventWithMatchID(const Value& matchId, const Value& menuName, const Value& pageName);
    static void selectAppMenuWithName(const Value& name, const Value& pageName);
    static void selectCommentaryEventWithName(const Value& name, const Value& pageName);
    static void prepareToPostCommentsEventWithSourceType(int64_t sourceType, const Value& sourceId,
                                                         const Value& sourceName);
    static void postCommentsCompletionEventWithSourceType(int64_t sourceType, const Value& sourceId,
                                                          const Value& sourceName);
    static void readCommentsEventWithSourceType(int64_t sourceType, const Value& sourceId, const Value& sourceName);
    static void replyCommentsCompletionEventWithID(const Value& commentId, int64_t sourceType, const Value& sourceName,
                                                   const Value& sourceId);
    static void prepareToReplyCommentsEventWithID(const Value& commentId, int64_t sourceType, const Value& sourceName,
                                                  const Value& sourceId);
    static void readMatchRelatedNewsEventWithID(const Value& newsId, const Value& fromMatch, const Value& pageName);
    static void prepareToShareMatchEventWithID(const Value& matchId, const Value& channel, const Value& pageName);
    // The share panel, after a match was shared.
    static void shareMatchCompletionEventWithID(const Value& matchId, const Value& channel, const Value& pageName);
    static void prepareToShareNewsEventWithID(const Value& newsId, const Value& channel, const Value& pageName);
    // A missing push id is sent as "".
    static void reportPushActiveWithID(const Value& pushId = {});
    // The share panel, after a news item or an album was shared.
    static void shareNewsCompletionEventWithID(const Value& newsId, const Value& channel, const Value& pageName);
    // Sent only when both are non-empty texts.
    static void readMatchEventNewsEventWithID(const Value& newsId, const Value& pageName);
    static void readHeadlineImageNewsEventWithID(const Value& newsId, int64_t position, const Value& pageName);
    static void readRelatedNewsWithID(const Value& newsId, int64_t position, const Value& pageName);
    static void prepareToSigninEvent();
    // The login through an external account, with its platform.
    static void signinEventViaChannel(const Value& channel);
    static void signinEventFailedViaChannel(const Value& channel);
    static void signinEventSuccessViaChannel(const Value& channel);
    static void cancelSiginEvent();
    static void signoutEvent();
};
