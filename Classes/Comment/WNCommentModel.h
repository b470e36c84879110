#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/Date.h"

// One comment of a comment page, with its nested replies. Ids and counts
// are kept as the service's values turned into text: a number becomes its
// digits and a missing key the text "(null)".
class WNCommentModel {
public:
    static constexpr const char* kMissingText = "(null)";
    // More replies than this are shown collapsed.
    static constexpr size_t kCollapsedReplies = 3;

    // The comment as the service sends it, under the service's own keys (the
    // author's fields come from its "passport"), or as composed here.
    struct Comment {
        std::string comment_id;
        std::string content;
        std::string create_time;  // the relative time text
        std::string from;
        std::string ip_location;
        std::string nickname;
        std::string avatarImg_url;
        std::string user_id;
        std::string isv_refer_id;  // the author's id in this application
        std::string reply_count;
        std::string reply_id;
        std::string support_count;
        std::string score;
    };
    using Replies = std::vector<std::shared_ptr<WNCommentModel>>;

    // Builds the record and, in order, its replies. Anything that is not an
    // object gives an empty record.
    static std::shared_ptr<WNCommentModel> commentModelWithDictionary(const nlohmann::json& dictionary);
    // "发表于刚刚", "发表于N分钟前", "发表于N小时前" or "发表于yyyy-MM-dd" (device time
    // zone) for a time in ms since 1970 given as text (not a number: 0);
    // nothing for a time before 1970 or past any date meant.
    static std::optional<std::string> commentCreateTime(const std::string& milliseconds);
    static std::optional<std::string> commentCreateTime(const std::string& milliseconds, foundation::Date now);

    // Whether the replies fold is decided here, from the replies loaded with
    // the comment; one posted later does not fold them.
    explicit WNCommentModel(Comment comment, Replies replies = {});

    const Comment& comment() const { return comment_; }
    const Replies& replies() const { return replies_; }
    // A reply posted from this device, shown under the comment at once.
    void addReply(std::shared_ptr<WNCommentModel> reply) { replies_.push_back(std::move(reply)); }

    // More replies than are shown collapsed.
    bool isMore() const { return isMore_; }
    // Whether the reader unfolded the replies.
    bool isAllShow() const { return isAllShow_; }
    void setShowsAll(bool showsAll) { isAllShow_ = showsAll; }

    bool isLike() const { return isLike_; }
    // A like given earlier: the service's count already holds it.
    void markLiked() { isLike_ = true; }
    // The reader's like, counted once; false when the comment is liked already.
    bool addLike();

private:
    Comment comment_;
    Replies replies_;
    bool isMore_ = false;
    bool isAllShow_ = false;
    bool isLike_ = false;
};

// The service's topic of one subject.
class WNCommentTopic {
public:
    // A reply that is not an object still gives a record, without topic id.
    static std::shared_ptr<WNCommentTopic> commentTopicWithDict(const nlohmann::json& dictionary);

    std::string sourceId;
    std::string sourceTitle;
    std::string topicId;
    std::string commentCount;
    // Whether the answer named a usable topic id; pages, likes and comments
    // go only to such a topic.
    bool hasTopicId() const { return hasTopicId_; }

private:
    bool hasTopicId_ = false;
};
