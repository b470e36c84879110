#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace net {
class HttpSession;
}

namespace sdk {

// Client of the hosted comment service: application registration, the
// single sign-on session, topics, pages of comments, posting, replies and
// likes. It speaks HTTP to the comment host (net::ServiceHost::Comment).
//
// Every completion gets a status first (0: success) and the service's reply
// text second, and always runs on the main loop, so callers may touch their
// views and state from it. A status other than 0 is the service's "code",
// the HTTP status, or kStatusNoAnswer when nothing came back.
class CommentClient {
public:
    using Completion = std::function<void(int status, const std::string& reply)>;
    // An argument the caller leaves out (the service then uses its default).
    using Text = std::optional<std::string>;

    static constexpr int kStatusNoAnswer = -1;
    // Refused here, before any request: not registered.
    static constexpr int kStatusNotRegistered = -2;
    static constexpr size_t kRecordedCalls = 100;

    struct SignedInUser {
        std::string userId;
        std::string nickname;
        std::string avatar;
    };

    static CommentClient& shared();
    ~CommentClient();

    void registerApp(const std::string& appId, const std::string& appKey, const std::string& redirectUrl,
                     const std::string& anonymousAccessToken);
    void setAllowSelfLogin(bool allowed);
    void setAllowRate(bool allowed);

    // The service signs the application's user in and answers a token that
    // the writing calls carry; the token stays in memory only.
    void loginSSO(const std::string& userId, const std::string& userName, const std::string& profileUrl,
                  const std::string& imgUrl, Completion completion);
    void logout();

    void loadTopic(const std::string& topicUrl, const std::string& topicTitle, const std::string& topicSourceId,
                   const std::string& pageSize, const std::string& hotSize, const Text& orderBy, const Text& style,
                   const Text& depth, const Text& subSize, Completion completion);
    void getTopicComments(const std::string& topicId, const std::string& pageSize, const std::string& pageNo,
                          const Text& orderBy, const Text& style, const Text& depth, const Text& subSize,
                          Completion completion);
    // action 1 likes the comment, 2 takes the like back.
    void commentAction(int action, const std::string& topicId, const std::string& commentId, Completion completion);
    void submitComment(const std::string& topicId, const std::string& content, const std::string& replyId,
                       const Text& score, int appType, const Text& picUrls, const Text& metadata,
                       Completion completion);
    void getCommentCount(const std::string& topicUrl, const std::string& topicSourceId, const std::string& topicTitle,
                         Completion completion);
    void getUserComments(const std::string& userId, const std::string& pageSize, const std::string& pageNumber,
                         Completion completion);

    bool isRegistered() const;
    bool isSelfLoginAllowed() const;
    bool isRatingEnabled() const;
    bool isSignedIn() const;
    SignedInUser signedInUser() const;
    // The names of the latest operations called, oldest first (for tests
    // and the diagnostics; only the last kRecordedCalls are kept).
    std::vector<std::string> calls() const;
    void resetForTesting();

    // The status a reply stands for: its numeric "code" when it has one, else
    // 0. A reply that is not JSON counts as 0 here; the caller's own reading
    // finds it wanting.
    static int statusOfReply(int httpStatus, const std::string& reply);

private:
    CommentClient();
    struct Call;
    void send(Call call, Completion completion);
    void record(const char* operation);

    mutable std::mutex mutex_;
    std::string appId_;
    std::string appKey_;
    bool selfLogin_ = false;
    bool rating_ = true;
    std::string accessToken_;
    SignedInUser user_;
    std::deque<std::string> calls_;
    std::unique_ptr<net::HttpSession> session_;
};

}  // namespace sdk
