#include "NetworkService/API/WNCommentAPI.h"

namespace {
sdk::CommentClient& client() { return sdk::CommentClient::shared(); }
}  // namespace

void WNCommentAPI::registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectUrl,
                               const std::string& anonymousAccessToken) {
    client().registerApp(appId, appKey, redirectUrl, anonymousAccessToken);
}

void WNCommentAPI::setAllowSelfLogin(bool allowed) { client().setAllowSelfLogin(allowed); }

void WNCommentAPI::setAllowRate(bool allowed) { client().setAllowRate(allowed); }

void WNCommentAPI::loginSSO(const std::string& userId, const std::string& userName, const std::string& profileUrl,
                            const std::string& imgUrl, Completion completion) {
    client().loginSSO(userId, userName, profileUrl, imgUrl, std::move(completion));
}

void WNCommentAPI::logout() { client().logout(); }

void WNCommentAPI::loadTopic(const std::string& topicUrl, const std::string& topicTitle,
                             const std::string& topicSourceId, const std::string& pageSize, const std::string& hotSize,
                             const Text& orderBy, const Text& style, const Text& depth, const Text& subSize,
                             Completion completion) {
    client().loadTopic(topicUrl, topicTitle, topicSourceId, pageSize, hotSize, orderBy, style, depth, subSize,
                       std::move(completion));
}

void WNCommentAPI::getTopicComments(const std::string& topicId, const std::string& pageSize, const std::string& pageNo,
                                    const Text& orderBy, const Text& style, const Text& depth, const Text& subSize,
                                    Completion completion) {
    client().getTopicComments(topicId, pageSize, pageNo, orderBy, style, depth, subSize, std::move(completion));
}

void WNCommentAPI::commentAction(int action, const std::string& topicId, const std::string& commentId,
                                 Completion completion) {
    client().commentAction(action, topicId, commentId, std::move(completion));
}

void WNCommentAPI::submitComment(const std::string& topicId, const std::string& content, const std::string& replyId,
                                 const Text& score, int appType, const Text& picUrls, const Text& metadata,
                                 Completion completion) {
    client().submitComment(topicId, content, replyId, score, appType, picUrls, metadata, std::move(completion));
}

void WNCommentAPI::getCommentCount(const std::string& topicUrl, const std::string& topicSourceId,
                                   const std::string& topicTitle, Completion completion) {
    client().getCommentCount(topicUrl, topicSourceId, topicTitle, std::move(completion));
}

void WNCommentAPI::getUserComments(const std::string& userId, const std::string& pageSize,
                                   const std::string& pageNumber, Completion completion) {
    client().getUserComments(userId, pageSize, pageNumber, std::move(completion));
}
