#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/demo-service/HttpHandler.h"

namespace demo {

// The hosted comment service, on the fixtures of comment/comments.json
// (the registered applications, and topics with their comments):
//   POST /comment/api/sso/login       form client_id, client_secret, user_id, nickname, img_url
//                                     → {"code": 0, "access_token": ...}
//   POST /comment/api/sso/logout      form client_id, access_token
//   GET  /comment/api/topic/load      client_id, topic_source_id, topic_title → {"topic_id", "cmt_sum"}
//   GET  /comment/api/topic/comments  client_id, topic_id, page_size, page_no, sub_size
//                                     → {"comments": [...], "cmt_sum"}, newest first, replies nested
//   GET  /comment/api/topic/count     client_id, topic_source_id → {"cmt_sum"}
//   GET  /comment/api/user/comments   client_id, user_id, page_size, page_no → {"comments"}
//   POST /comment/api/comment/submit  form client_id, topic_id, content, reply_id; signed in → {"id"}
//   POST /comment/api/comment/action  form client_id, action (1 like, 2 undo), topic_id, comment_id; signed in
// Every call names a registered client; writing calls carry
// "Authorization: Bearer <token>" of a signed-in user. A user likes a
// comment at most once. Failures answer {"code": N, "msg": ...} with N ≠ 0.
class CommentHandler : public HttpHandler {
public:
    static constexpr const char* kPrefix = "/comment/api/";
    // Bounds of what clients can grow: topics, comments of a topic, tokens.
    static constexpr size_t kMaxTopics = 1000;
    static constexpr size_t kMaxCommentsPerTopic = 5000;
    static constexpr size_t kMaxSessions = 1000;
    static constexpr size_t kMaxContentBytes = 2000;
    static constexpr size_t kMaxLikes = 100000;

    explicit CommentHandler(const std::filesystem::path& dataDir);

    std::optional<DemoResponse> handle(const DemoRequest& request) override;

private:
    struct Comment {
        int64_t id = 0;
        int64_t topicId = 0;
        int64_t replyId = 0;     // 0 for a comment on the subject
        int64_t threadId = 0;    // the top-level comment a reply belongs to
        int64_t createTime = 0;  // ms since 1970
        std::string content;
        std::string from;
        std::string ipLocation;
        nlohmann::json passport;
        int64_t supportCount = 0;
    };
    struct Topic {
        int64_t id = 0;
        std::string sourceId;
        std::string title;
        std::vector<Comment> comments;  // in posting order
    };
    struct Session {
        std::string userId;  // the application's user id
        std::string nickname;
        std::string imgUrl;
    };

    DemoResponse login(const DemoRequest& request);
    DemoResponse logout(const DemoRequest& request);
    DemoResponse loadTopic(const DemoRequest& request);
    DemoResponse topicComments(const DemoRequest& request) const;
    DemoResponse commentCount(const DemoRequest& request) const;
    DemoResponse userComments(const DemoRequest& request) const;
    DemoResponse submit(const DemoRequest& request);
    DemoResponse action(const DemoRequest& request);

    bool knownClient(const DemoRequest& request) const;
    const Session* sessionOf(const DemoRequest& request) const;
    Topic* topicWithId(const std::string& id);
    const Topic* topicWithId(const std::string& id) const;
    nlohmann::json commentObject(const Topic& topic, const Comment& comment, size_t subSize) const;
    void loadFixture(const nlohmann::json& fixture, const std::string& file);

    std::map<std::string, std::string> clients_;  // id → secret
    std::vector<Topic> topics_;
    std::map<std::string, Session> sessions_;          // token → user
    std::set<std::pair<std::string, int64_t>> likes_;  // (user id, comment id)
    int64_t nextTopicId_ = 70001;
    int64_t nextCommentId_ = 900001;
    uint64_t tokenCounter_ = 0;
};

}  // namespace demo
