#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Comment/WNCommentModel.h"
#include "Classes/Comment/WNCommentText.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/sdk/CommentClient.h"

namespace {

using nlohmann::json;

std::string ms(double seconds) { return std::to_string(static_cast<long long>(seconds * 1000)); }

TEST(CommentRecordsTest, RelativeTimesFollowTheElapsedMinutes) {
    const foundation::Date now{1'800'000'000};
    const std::string day = foundation::DateFormatter("yyyy-MM-dd").string(now.addingTimeInterval(-86400));
    struct Case {
        double ago;  // seconds
        std::string text;
    };
    const std::vector<Case> cases = {
        {90, "发表于刚刚"},      {119, "发表于刚刚"},
        {120, "发表于2分钟前"},  {59 * 60 + 59, "发表于59分钟前"},
        {3600, "发表于1小时前"}, {1439 * 60, "发表于23小时前"},
        {86400, "发表于" + day}, {-3600, "发表于刚刚"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WNCommentModel::commentCreateTime(ms(now.secondsSince1970 - c.ago), now), c.text) << c.ago;
    // Not a number counts as 1970; a time before it, or past any date
    // meant, is no time at all (never "发表于1969-12-31").
    EXPECT_EQ(WNCommentModel::commentCreateTime("soon", now), "发表于1970-01-01");
    for (const char* odd : {"-7", "-1", "nan", "inf", "-1e308", "1e308", "1e15"})
        EXPECT_EQ(WNCommentModel::commentCreateTime(odd, now), std::nullopt) << odd;
}

TEST(CommentRecordsTest, CommentsKeepTheServiceValuesAsText) {
    auto reply = [](int id) { return json{{"comment_id", id}, {"reply_id", 12345}}; };
    json object = {{"comment_id", 12345},
                   {"content", "好球"},
                   {"create_time", "0"},
                   {"passport", {{"nickname", "N"}, {"img_url", "a.png"}, {"user_id", 77}, {"isv_refer_id", "u1"}}},
                   {"support_count", 3},
                   {"comments", {reply(1), reply(2), reply(3)}}};
    auto model = WNCommentModel::commentModelWithDictionary(object);
    EXPECT_EQ(model->comment().comment_id, "12345");
    EXPECT_EQ(model->comment().reply_id, "(null)") << "an absent id is the text (null), not empty";
    EXPECT_EQ(model->comment().user_id, "77");
    EXPECT_EQ(model->comment().isv_refer_id, "u1");
    EXPECT_EQ(model->comment().nickname, "N");
    EXPECT_EQ(model->comment().support_count, "3");
    ASSERT_EQ(model->replies().size(), 3u);
    EXPECT_EQ(model->replies()[2]->comment().comment_id, "3");
    EXPECT_FALSE(model->isMore()) << "three replies all show";
    object["comments"].push_back(reply(4));
    EXPECT_TRUE(WNCommentModel::commentModelWithDictionary(object)->isMore());
    // Anything but an object gives an empty record, never a crash.
    EXPECT_TRUE(WNCommentModel::commentModelWithDictionary(json::array({1}))->replies().empty());
}

TEST(CommentRecordsTest, ATopicAnswerWithoutTopicIdNamesNoTopic) {
    auto topic = WNCommentTopic::commentTopicWithDict(json{{"cmt_sum", 4}});
    EXPECT_EQ(topic->topicId, "(null)");
    EXPECT_FALSE(topic->hasTopicId());
    EXPECT_FALSE(WNCommentTopic::commentTopicWithDict(json{{"topic_id", ""}})->hasTopicId());
    auto named = WNCommentTopic::commentTopicWithDict(json{{"topic_id", 70001}, {"cmt_sum", 4}});
    EXPECT_TRUE(named->hasTopicId());
    EXPECT_EQ(named->topicId, "70001");
    EXPECT_EQ(named->commentCount, "4");
}

TEST(CommentRecordsTest, TextsAreMeasuredInUtf16AndCutAtCharacters) {
    EXPECT_EQ(WNCommentText::utf16Length("a😀中"), 4u);
    EXPECT_EQ(WNCommentText::prefixFitting("ab😀", 3), "ab") << "half an emoji is never kept";
    EXPECT_EQ(WNCommentText::prefixFitting("ab😀", 4), "ab😀");
    EXPECT_EQ(WNCommentText::utf16Offset("😀ab", 2), 3u);
    EXPECT_EQ(WNCommentText::trimmingWhitespace(" \n 好 \n"), "好");
    EXPECT_EQ(WNCommentText::trimmingCharacters("+¥x&%", "¥%+%&+"), "x");
}

TEST(CommentRecordsTest, TheClientReadsTheServiceCodeOfAReply) {
    using sdk::CommentClient;
    EXPECT_EQ(CommentClient::statusOfReply(200, R"({"code":0,"id":5})"), 0);
    EXPECT_EQ(CommentClient::statusOfReply(200, R"({"topic_id":5})"), 0);
    EXPECT_EQ(CommentClient::statusOfReply(200, R"({"code":10030})"), 10030);
    EXPECT_EQ(CommentClient::statusOfReply(200, "not json"), 0);
    EXPECT_EQ(CommentClient::statusOfReply(503, ""), 503);
    EXPECT_EQ(CommentClient::statusOfReply(0, ""), CommentClient::kStatusNoAnswer);
}

}  // namespace
