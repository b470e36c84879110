#include "apps/demo-service/CommentHandler.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <random>
#include <stdexcept>

#include "apps/demo-service/DataFiles.h"

namespace demo {

namespace {

DemoResponse jsonReply(const nlohmann::json& body) {
    return DemoResponse{200, "application/json; charset=utf-8",
                        body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

DemoResponse failure(int code, const std::string& message) { return jsonReply({{"code", code}, {"msg", message}}); }

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A whole decimal number, or fallback for anything else.
int64_t number(const std::optional<std::string>& text, int64_t fallback) {
    if (!text || text->empty()) return fallback;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    return error == std::errc() && end == text->data() + text->size() ? value : fallback;
}

std::string field(const DemoRequest& request, const std::string& name) {
    if (auto value = request.formValue(name)) return *value;
    return request.queryValue(name).value_or("");
}

std::string text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string newToken(uint64_t counter) {
    static std::mt19937_64 random{std::random_device{}()};
    char buffer[40];
    snprintf(buffer, sizeof buffer, "%016llx%08llx", static_cast<unsigned long long>(random()),
             static_cast<unsigned long long>(counter));
    return buffer;
}

}  // namespace

CommentHandler::CommentHandler(const std::filesystem::path& dataDir) {
    auto file = dataDir / "comment" / "comments.json";
    if (!std::filesystem::exists(file)) return;
    auto fixture = nlohmann::json::parse(DataFiles::readWhole(file), nullptr, false);
    if (!fixture.is_object()) throw std::runtime_error("malformed comment fixture " + file.string());
    loadFixture(fixture, file.string());
}

void CommentHandler::loadFixture(const nlohmann::json& fixture, const std::string& file) {
    for (const auto& app : fixture.value("apps", nlohmann::json::array()))
        clients_[text(app, "client_id")] = text(app, "client_secret");
    const int64_t now = nowMs();
    for (const auto& entry : fixture.value("topics", nlohmann::json::array())) {
        if (!entry.is_object()) throw std::runtime_error("malformed fixture topic in " + file);
        Topic topic{nextTopicId_++, text(entry, "source_id"), text(entry, "title"), {}};
        // Comments are listed oldest first; "minutes_ago" keeps their times
        // near the moment the service starts.
        for (const auto& item : entry.value("comments", nlohmann::json::array())) {
            Comment comment;
            comment.id = nextCommentId_++;
            comment.topicId = topic.id;
            comment.createTime = now - item.value("minutes_ago", int64_t{0}) * 60000;
            comment.content = text(item, "content");
            comment.from = text(item, "from");
            comment.ipLocation = text(item, "ip_location");
            comment.passport = item.value("passport", nlohmann::json::object());
            comment.supportCount = item.value("support_count", int64_t{0});
            // "reply_to" is the index of an earlier comment of the topic.
            if (item.contains("reply_to")) {
                auto target = item["reply_to"].get<size_t>();
                if (target >= topic.comments.size()) throw std::runtime_error("reply to a later comment in " + file);
                const Comment& parent = topic.comments[target];
                comment.replyId = parent.id;
                comment.threadId = parent.threadId;
            } else {
                comment.threadId = comment.id;
            }
            topic.comments.push_back(std::move(comment));
        }
        topics_.push_back(std::move(topic));
    }
}

std::optional<DemoResponse> CommentHandler::handle(const DemoRequest& request) {
    if (request.path.rfind(kPrefix, 0) != 0) return std::nullopt;
    const std::string name = request.path.substr(std::char_traits<char>::length(kPrefix));
    if (!knownClient(request)) return failure(10001, "unknown client");
    const bool post = request.method == "POST";
    if (post && name == "sso/login") return login(request);
    if (post && name == "sso/logout") return logout(request);
    if (post && name == "comment/submit") return submit(request);
    if (post && name == "comment/action") return action(request);
    if (!post && name == "topic/load") return loadTopic(request);
    if (!post && name == "topic/comments") return topicComments(request);
    if (!post && name == "topic/count") return commentCount(request);
    if (!post && name == "user/comments") return userComments(request);
    return failure(404, "no such comment interface: " + request.path);
}

bool CommentHandler::knownClient(const DemoRequest& request) const {
    return clients_.count(field(request, "client_id")) != 0;
}

const CommentHandler::Session* CommentHandler::sessionOf(const DemoRequest& request) const {
    const std::string prefix = "Bearer ";
    auto header = request.header("Authorization").value_or("");
    if (header.rfind(prefix, 0) != 0) return nullptr;
    auto it = sessions_.find(header.substr(prefix.size()));
    return it == sessions_.end() ? nullptr : &it->second;
}

CommentHandler::Topic* CommentHandler::topicWithId(const std::string& id) {
    int64_t wanted = number(id, -1);
    for (auto& topic : topics_)
        if (topic.id == wanted) return &topic;
    return nullptr;
}

const CommentHandler::Topic* CommentHandler::topicWithId(const std::string& id) const {
    return const_cast<CommentHandler*>(this)->topicWithId(id);
}

DemoResponse CommentHandler::login(const DemoRequest& request) {
    if (clients_[field(request, "client_id")] != field(request, "client_secret"))
        return failure(10002, "wrong client secret");
    Session session{field(request, "user_id"), field(request, "nickname"), field(request, "img_url")};
    if (session.userId.empty() || session.nickname.empty()) return failure(10003, "user id and nickname needed");
    // The oldest sessions make room, so the table stays bounded.
    if (sessions_.size() >= kMaxSessions) sessions_.erase(sessions_.begin());
    std::string token = newToken(++tokenCounter_);
    sessions_[token] = session;
    return jsonReply({{"code", 0}, {"access_token", token}, {"user_id", "cy-" + session.userId}});
}

DemoResponse CommentHandler::logout(const DemoRequest& request) {
    sessions_.erase(field(request, "access_token"));
    return jsonReply({{"code", 0}});
}

DemoResponse CommentHandler::loadTopic(const DemoRequest& request) {
    std::string sourceId = field(request, "topic_source_id");
    if (sourceId.empty()) return failure(10010, "topic_source_id needed");
    auto it = std::find_if(topics_.begin(), topics_.end(), [&](const Topic& t) { return t.sourceId == sourceId; });
    if (it == topics_.end()) {
        if (topics_.size() >= kMaxTopics) return failure(10011, "too many topics");
        topics_.push_back(Topic{nextTopicId_++, sourceId, field(request, "topic_title"), {}});
        it = std::prev(topics_.end());
    }
    return jsonReply({{"topic_id", it->id}, {"cmt_sum", it->comments.size()}, {"topic_title", it->title}});
}

nlohmann::json CommentHandler::commentObject(const Topic& topic, const Comment& comment, size_t subSize) const {
    nlohmann::json object = {{"comment_id", comment.id},
                             {"content", comment.content},
                             {"create_time", comment.createTime},
                             {"from", comment.from},
                             {"ip_location", comment.ipLocation},
                             {"passport", comment.passport},
                             {"support_count", comment.supportCount},
                             {"comments", nlohmann::json::array()}};
    if (comment.replyId != 0) object["reply_id"] = comment.replyId;
    size_t replies = 0;
    if (comment.replyId == 0) {
        // The "indent" style: every reply of the thread under its top comment, oldest first.
        for (const auto& reply : topic.comments) {
            if (reply.threadId != comment.id || reply.id == comment.id) continue;
            ++replies;
            if (object["comments"].size() < subSize) object["comments"].push_back(commentObject(topic, reply, 0));
        }
    }
    object["reply_count"] = replies;
    return object;
}

DemoResponse CommentHandler::topicComments(const DemoRequest& request) const {
    const Topic* topic = topicWithId(field(request, "topic_id"));
    if (!topic) return failure(10020, "no such topic");
    int64_t pageSize = std::clamp<int64_t>(number(field(request, "page_size"), 20), 1, 100);
    int64_t pageNo = std::max<int64_t>(number(field(request, "page_no"), 1), 1);
    auto subSize = static_cast<size_t>(std::clamp<int64_t>(number(field(request, "sub_size"), 100), 0, 1000));
    std::vector<const Comment*> top;
    for (const auto& comment : topic->comments)
        if (comment.replyId == 0) top.push_back(&comment);
    std::reverse(top.begin(), top.end());  // time_desc
    nlohmann::json comments = nlohmann::json::array();
    for (int64_t i = (pageNo - 1) * pageSize; i < pageNo * pageSize && i < static_cast<int64_t>(top.size()); ++i)
        comments.push_back(commentObject(*topic, *top[i], subSize));
    return jsonReply({{"comments", comments}, {"cmt_sum", topic->comments.size()}, {"page_no", pageNo}});
}

DemoResponse CommentHandler::commentCount(const DemoRequest& request) const {
    std::string sourceId = field(request, "topic_source_id");
    for (const auto& topic : topics_)
        if (topic.sourceId == sourceId) return jsonReply({{"cmt_sum", topic.comments.size()}});
    return jsonReply({{"cmt_sum", 0}});
}

DemoResponse CommentHandler::userComments(const DemoRequest& request) const {
    std::string userId = field(request, "user_id");
    int64_t pageSize = std::clamp<int64_t>(number(field(request, "page_size"), 20), 1, 100);
    int64_t pageNo = std::max<int64_t>(number(field(request, "page_no"), 1), 1);
    nlohmann::json comments = nlohmann::json::array();
    int64_t index = 0;
    for (const auto& topic : topics_) {
        for (const auto& comment : topic.comments) {
            if (text(comment.passport, "isv_refer_id") != userId) continue;
            if (index++ >= (pageNo - 1) * pageSize && static_cast<int64_t>(comments.size()) < pageSize)
                comments.push_back(commentObject(topic, comment, 0));
        }
    }
    return jsonReply({{"comments", comments}});
}

DemoResponse CommentHandler::submit(const DemoRequest& request) {
    const Session* session = sessionOf(request);
    if (!session) return failure(10030, "not signed in");
    Topic* topic = topicWithId(field(request, "topic_id"));
    if (!topic) return failure(10020, "no such topic");
    std::string content = field(request, "content");
    if (content.empty() || content.size() > kMaxContentBytes) return failure(10031, "content empty or too long");
    if (topic->comments.size() >= kMaxCommentsPerTopic) return failure(10032, "topic full");
    Comment comment;
    comment.id = nextCommentId_++;
    comment.topicId = topic->id;
    comment.createTime = nowMs();
    comment.content = content;
    comment.from = "澜途体育客户端";
    comment.ipLocation = "本地";
    comment.passport = {{"nickname", session->nickname},
                        {"img_url", session->imgUrl},
                        {"user_id", "cy-" + session->userId},
                        {"isv_refer_id", session->userId}};
    std::string replyTo = field(request, "reply_id");
    if (!replyTo.empty()) {
        int64_t target = number(replyTo, -1);
        auto parent = std::find_if(topic->comments.begin(), topic->comments.end(),
                                   [&](const Comment& c) { return c.id == target; });
        if (parent == topic->comments.end()) return failure(10033, "no such comment to reply to");
        comment.replyId = parent->id;
        comment.threadId = parent->threadId;
    } else {
        comment.threadId = comment.id;
    }
    int64_t id = comment.id;
    topic->comments.push_back(std::move(comment));
    return jsonReply({{"code", 0}, {"id", id}});
}

DemoResponse CommentHandler::action(const DemoRequest& request) {
    const Session* session = sessionOf(request);
    if (!session) return failure(10030, "not signed in");
    Topic* topic = topicWithId(field(request, "topic_id"));
    if (!topic) return failure(10020, "no such topic");
    int64_t id = number(field(request, "comment_id"), -1);
    auto comment =
        std::find_if(topic->comments.begin(), topic->comments.end(), [&](const Comment& c) { return c.id == id; });
    if (comment == topic->comments.end()) return failure(10034, "no such comment");
    int64_t action = number(field(request, "action"), 0);
    auto key = std::make_pair(session->userId, id);
    if (action == 1 && likes_.size() >= kMaxLikes) return failure(10036, "too many likes");
    if (action == 1 && likes_.insert(key).second)
        ++comment->supportCount;
    else if (action == 2 && likes_.erase(key))
        --comment->supportCount;
    else if (action != 1 && action != 2)
        return failure(10035, "unknown action");
    return jsonReply({{"code", 0}, {"support_count", comment->supportCount}});
}

}  // namespace demo
