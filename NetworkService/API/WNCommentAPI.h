#pragma once
#include <string>

#include "platform/sdk/CommentClient.h"

// The one way the application reaches the comment service's client: each
// operation forwards its arguments unchanged to the client operation of the
// same name. Completions get the status (0: success) and the reply text, on
// the main loop.
class WNCommentAPI {
public:
    using Completion = sdk::CommentClient::Completion;
    using Text = sdk::CommentClient::Text;

    static void registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectUrl,
                            const std::string& anonymousAccessToken);
    static void setAllowSelfLogin(bool allowed);
    static void setAllowRate(bool allowed);
    static void loginSSO(const std::string& userId, const std::string& userName, const std::string& profileUrl,
                         const std::string& imgUrl, Completion completion);
    static void logout();
    static void loadTopic(const std::string& topicUrl, const std::string& topicTitle, const std::string& topicSourceId,
                          const std::string& pageSize, const std::string& hotSize, const Text& orderBy,
                          const Text& style, const Text& depth, const Text& subSize, Completion completion);
    static void getTopicComments(const std::string& topicId, const std::string& pageSize, const std::string& pageNo,
                                 const Text& orderBy, const Text& style, const Text& depth, const Text& subSize,
                                 Completion completion);
    // action 1 likes, 2 takes a like back.
    static void commentAction(int action, const std::string& topicId, const std::string& commentId,
                              Completion completion);
    static void submitComment(const std::string& topicId, const std::string& content, const std::string& replyId,
                              const Text& score, int appType, const Text& picUrls, const Text& metadata,
                              Completion completion);
    static void getCommentCount(const std::string& topicUrl, const std::string& topicSourceId,
                                const std::string& topicTitle, Completion completion);
    static void getUserComments(const std::string& userId, const std::string& pageSize, const std::string& pageNumber,
                                Completion completion);
};
