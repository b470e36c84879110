#include "platform/sdk/CommentClient.h"

#include "platform/foundation/RunLoop.h"
#include "platform/json/JsonModel.h"
#include "platform/net/AnswerLimits.h"
#include "platform/net/HttpSession.h"
#include "platform/net/ServiceHosts.h"

namespace sdk {

namespace {

// Paths of the comment service's interface.
constexpr const char* kLoginPath = "/comment/api/sso/login";
constexpr const char* kLogoutPath = "/comment/api/sso/logout";
constexpr const char* kLoadTopicPath = "/comment/api/topic/load";
constexpr const char* kTopicCommentsPath = "/comment/api/topic/comments";
constexpr const char* kCommentCountPath = "/comment/api/topic/count";
constexpr const char* kActionPath = "/comment/api/comment/action";
constexpr const char* kSubmitPath = "/comment/api/comment/submit";
constexpr const char* kUserCommentsPath = "/comment/api/user/comments";

constexpr double kTimeoutSeconds = 20;

void addIfGiven(net::HttpParameters& parameters, const char* name, const CommentClient::Text& value) {
    if (value) parameters.emplace_back(name, *value);
}

}  // namespace

struct CommentClient::Call {
    std::string method;
    std::string path;
    net::HttpParameters parameters;
    // Writing calls carry the signed-in user's token.
    bool signedIn = false;
};

CommentClient& CommentClient::shared() {
    static CommentClient client;
    return client;
}

CommentClient::CommentClient() : session_(std::make_unique<net::HttpSession>()) {
    session_->setResponseSerializer(net::HttpResponseSerializer::data());
    session_->requestSerializer().timeoutInterval = kTimeoutSeconds;
}

CommentClient::~CommentClient() = default;

void CommentClient::registerApp(const std::string& appId, const std::string& appKey, const std::string&,
                                const std::string&) {
    record("registerApp");
    std::lock_guard lock(mutex_);
    appId_ = appId;
    appKey_ = appKey;
}

void CommentClient::setAllowSelfLogin(bool allowed) {
    record("setAllowSelfLogin");
    std::lock_guard lock(mutex_);
    selfLogin_ = allowed;
}

void CommentClient::setAllowRate(bool allowed) {
    record("setAllowRate");
    std::lock_guard lock(mutex_);
    rating_ = allowed;
}

int CommentClient::statusOfReply(int httpStatus, const std::string& reply) {
    if (httpStatus < 200 || httpStatus > 299) return httpStatus > 0 ? httpStatus : kStatusNoAnswer;
    auto json = nlohmann::json::parse(reply, nullptr, false);
    if (!json.is_object()) return 0;
    auto code = json.find("code");
    if (code == json.end() || !code->is_number_integer()) return 0;
    // A code past int's range is held at its end: still no success.
    return *jsonmodel::clampedIntegerOf<int>(*code);
}

void CommentClient::send(Call call, Completion completion) {
    std::string appId, token;
    {
        std::lock_guard lock(mutex_);
        appId = appId_;
        token = accessToken_;
    }
    auto finish = [completion](int status, std::string reply) {
        if (!completion) return;
        foundation::dispatchMain([completion, status, reply = std::move(reply)] { completion(status, reply); });
    };
    if (appId.empty()) return finish(kStatusNotRegistered, "");
    call.parameters.emplace_back("client_id", appId);
    std::string url = net::ServiceHosts::shared().get(net::ServiceHost::Comment) + call.path;
    net::Error error;
    auto request = session_->requestSerializer().request(call.method, url, call.parameters, &error);
    if (!request) return finish(kStatusNoAnswer, "");
    request->maxBodyBytes = net::AnswerLimits::kData;
    // Bodies with the application's secret or the user's token go to the
    // named host only.
    request->followsRedirects = false;
    if (call.signedIn && !token.empty()) request->headers.set("Authorization", "Bearer " + token);
    session_->dataTask(std::move(*request), [completion](const net::HttpTaskPtr&, const net::HttpResult& result) {
        if (!completion) return;
        const std::string& body = result.response.body;
        completion(statusOfReply(result.response.statusCode, body), body);
    });
}

void CommentClient::loginSSO(const std::string& userId, const std::string& userName, const std::string& profileUrl,
                             const std::string& imgUrl, Completion completion) {
    record("loginSSO");
    std::string secret;
    {
        std::lock_guard lock(mutex_);
        secret = appKey_;
    }
    Call call{"POST",
              kLoginPath,
              {{"client_secret", secret},
               {"user_id", userId},
               {"nickname", userName},
               {"profile_url", profileUrl},
               {"img_url", imgUrl}}};
    SignedInUser user{userId, userName, imgUrl};
    send(std::move(call), [this, user, completion](int status, const std::string& reply) {
        std::string token;
        if (status == 0) {
            auto json = nlohmann::json::parse(reply, nullptr, false);
            if (json.is_object() && json.contains("access_token") && json["access_token"].is_string())
                token = json["access_token"].get<std::string>();
            if (token.empty()) status = kStatusNoAnswer;
        }
        if (status == 0) {
            std::lock_guard lock(mutex_);
            accessToken_ = token;
            user_ = user;
        }
        if (completion) completion(status, reply);
    });
}

void CommentClient::logout() {
    record("logout");
    std::string token;
    {
        std::lock_guard lock(mutex_);
        token = std::move(accessToken_);
        accessToken_.clear();
        user_ = {};
    }
    if (token.empty()) return;
    // The service forgets the token too; nobody waits for its answer.
    Call call{"POST", kLogoutPath, {{"access_token", token}}};
    send(std::move(call), {});
}

void CommentClient::loadTopic(const std::string& topicUrl, const std::string& topicTitle,
                              const std::string& topicSourceId, const std::string& pageSize, const std::string& hotSize,
                              const Text& orderBy, const Text& style, const Text& depth, const Text& subSize,
                              Completion completion) {
    record("loadTopic");
    Call call{"GET",
              kLoadTopicPath,
              {{"topic_url", topicUrl},
               {"topic_title", topicTitle},
               {"topic_source_id", topicSourceId},
               {"page_size", pageSize},
               {"hot_size", hotSize}}};
    addIfGiven(call.parameters, "order_by", orderBy);
    addIfGiven(call.parameters, "style", style);
    addIfGiven(call.parameters, "depth", depth);
    addIfGiven(call.parameters, "sub_size", subSize);
    send(std::move(call), std::move(completion));
}

void CommentClient::getTopicComments(const std::string& topicId, const std::string& pageSize, const std::string& pageNo,
                                     const Text& orderBy, const Text& style, const Text& depth, const Text& subSize,
                                     Completion completion) {
    record("getTopicComments");
    Call call{"GET", kTopicCommentsPath, {{"topic_id", topicId}, {"page_size", pageSize}, {"page_no", pageNo}}};
    addIfGiven(call.parameters, "order_by", orderBy);
    addIfGiven(call.parameters, "style", style);
    addIfGiven(call.parameters, "depth", depth);
    addIfGiven(call.parameters, "sub_size", subSize);
    send(std::move(call), std::move(completion));
}

void CommentClient::commentAction(int action, const std::string& topicId, const std::string& commentId,
                                  Completion completion) {
    record("commentAction");
    Call call{"POST",
              kActionPath,
              {{"action", std::to_string(action)}, {"topic_id", topicId}, {"comment_id", commentId}},
              true};
    send(std::move(call), std::move(completion));
}

void CommentClient::submitComment(const std::string& topicId, const std::string& content, const std::string& replyId,
                                  const Text& score, int appType, const Text& picUrls, const Text& metadata,
                                  Completion completion) {
    record("submitComment");
    Call call{
        "POST",
        kSubmitPath,
        {{"topic_id", topicId}, {"content", content}, {"reply_id", replyId}, {"app_type", std::to_string(appType)}},
        true};
    addIfGiven(call.parameters, "score", score);
    addIfGiven(call.parameters, "pic_urls", picUrls);
    addIfGiven(call.parameters, "metadata", metadata);
    send(std::move(call), std::move(completion));
}

void CommentClient::getCommentCount(const std::string& topicUrl, const std::string& topicSourceId,
                                    const std::string& topicTitle, Completion completion) {
    record("getCommentCount");
    Call call{"GET",
              kCommentCountPath,
              {{"topic_url", topicUrl}, {"topic_source_id", topicSourceId}, {"topic_title", topicTitle}}};
    send(std::move(call), std::move(completion));
}

void CommentClient::getUserComments(const std::string& userId, const std::string& pageSize,
                                    const std::string& pageNumber, Completion completion) {
    record("getUserComments");
    Call call{"GET", kUserCommentsPath, {{"user_id", userId}, {"page_size", pageSize}, {"page_no", pageNumber}}};
    send(std::move(call), std::move(completion));
}

void CommentClient::record(const char* operation) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(operation);
    if (calls_.size() > kRecordedCalls) calls_.pop_front();
}

std::vector<std::string> CommentClient::calls() const {
    std::lock_guard lock(mutex_);
    return {calls_.begin(), calls_.end()};
}

bool CommentClient::isRegistered() const {
    std::lock_guard lock(mutex_);
    return !appId_.empty() && !appKey_.empty();
}

bool CommentClient::isSelfLoginAllowed() const {
    std::lock_guard lock(mutex_);
    return selfLogin_;
}

bool CommentClient::isRatingEnabled() const {
    std::lock_guard lock(mutex_);
    return rating_;
}

bool CommentClient::isSignedIn() const {
    std::lock_guard lock(mutex_);
    return !accessToken_.empty();
}

CommentClient::SignedInUser CommentClient::signedInUser() const {
    std::lock_guard lock(mutex_);
    return user_;
}

void CommentClient::resetForTesting() {
    session_->cancelAllTasks();
    std::lock_guard lock(mutex_);
    appId_.clear();
    appKey_.clear();
    selfLogin_ = false;
    rating_ = true;
    accessToken_.clear();
    user_ = {};
    calls_.clear();
}

}  // namespace sdk
