#include "Classes/Comment/WNCommentModel.h"

#include <cmath>
#include <cstdlib>

#include "NetworkService/Helpers/WNShowableNumber.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/json/JsonModel.h"

namespace {

using nlohmann::json;

// The service's value as text: digits for a number, a string as it is, the
// missing-text marker for an absent key or a value of another type.
std::string asText(const json& object, const char* key) {
    return jsonmodel::textAt(object, key).value_or(WNCommentModel::kMissingText);
}

// A text field used as it is; anything but a string reads as empty.
std::string asIs(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A count as text; one that is missing or cannot be a count counts as 0.
int64_t countOf(const std::string& text) { return showableCountOf(text).value_or(0); }

// The likes in decimal; none ("0") when the service sends no count or one
// that cannot be a count ("-7").
std::string likesOf(const json& object) {
    auto it = object.find("support_count");
    return std::to_string(it == object.end() ? 0 : showableCountOf(*it).value_or(0));
}

}  // namespace

WNCommentModel::WNCommentModel(Comment comment, Replies replies)
    : comment_(std::move(comment)), replies_(std::move(replies)), isMore_(replies_.size() > kCollapsedReplies) {}

std::shared_ptr<WNCommentModel> WNCommentModel::commentModelWithDictionary(const json& dictionary) {
    static const json kEmpty = json::object();
    const json& object = dictionary.is_object() ? dictionary : kEmpty;
    Comment comment;
    comment.comment_id = asText(object, "comment_id");
    comment.content = asIs(object, "content");
    comment.create_time = commentCreateTime(asText(object, "create_time")).value_or("");
    comment.from = asIs(object, "from");
    comment.ip_location = asIs(object, "ip_location");
    auto passport = object.find("passport");
    const json& author = passport != object.end() && passport->is_object() ? *passport : kEmpty;
    comment.nickname = asIs(author, "nickname");
    comment.avatarImg_url = asIs(author, "img_url");
    comment.user_id = asText(author, "user_id");
    comment.isv_refer_id = asText(author, "isv_refer_id");
    comment.reply_count = asText(object, "reply_count");
    comment.reply_id = asText(object, "reply_id");
    comment.support_count = likesOf(object);
    Replies replies;
    auto listed = object.find("comments");
    if (listed != object.end() && listed->is_array()) {
        for (const auto& reply : *listed) replies.push_back(commentModelWithDictionary(reply));
    }
    return std::make_shared<WNCommentModel>(std::move(comment), std::move(replies));
}

bool WNCommentModel::addLike() {
    if (isLike_) return false;
    isLike_ = true;
    comment_.support_count = std::to_string(countOf(comment_.support_count) + 1);
    return true;
}

std::optional<std::string> WNCommentModel::commentCreateTime(const std::string& milliseconds) {
    return commentCreateTime(milliseconds, foundation::Date::now());
}

std::optional<std::string> WNCommentModel::commentCreateTime(const std::string& milliseconds, foundation::Date now) {
    char* end = nullptr;
    double value = std::strtod(milliseconds.c_str(), &end);
    if (end == milliseconds.c_str()) value = 0;
    // A time before 1970 or past any date meant is no time to show.
    if (!isShowableNumber(value / 1000)) return std::nullopt;
    foundation::Date date{value / 1000};
    const double seconds = now.timeIntervalSince(date);
    const double minutes = std::trunc(seconds / 60);
    if (minutes <= 1) return "发表于刚刚";
    if (minutes <= 59) return "发表于" + std::to_string(static_cast<long>(minutes)) + "分钟前";
    if (minutes <= 1439) return "发表于" + std::to_string(static_cast<long>(seconds / 3600)) + "小时前";
    foundation::DateFormatter formatter("yyyy-MM-dd");
    auto text = formatter.string(date);
    if (text.empty()) return std::nullopt;
    return "发表于" + text;
}

std::shared_ptr<WNCommentTopic> WNCommentTopic::commentTopicWithDict(const json& dictionary) {
    static const json kEmpty = json::object();
    const json& object = dictionary.is_object() ? dictionary : kEmpty;
    auto topic = std::make_shared<WNCommentTopic>();
    topic->topicId = asText(object, "topic_id");
    topic->commentCount = asText(object, "cmt_sum");
    auto id = object.find("topic_id");
    // An answer without a topic id names no topic: "(null)" must never
    // reach the service as one.
    topic->hasTopicId_ = id != object.end() &&
                         (id->is_number_integer() || (id->is_string() && !id->get_ref<const std::string&>().empty()));
    return topic;
}
