// The demo service's comment host, driven by curl as an independent client:
// it checks the client and the signed-in user before anything is written,
// and counts one like per user and comment.
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/DemoServiceProcess.h"
#include "tests/support/TestSupport.h"

using appstest::DemoServiceProcess;
using Json = nlohmann::json;

namespace {

constexpr const char* kClient = "client_id=cyrKor01";

class CommentHost : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.started()); }

    // The JSON answer to a GET (query) or a form POST (form given).
    Json ask(const std::string& path, const std::string& query, const std::string& form = "",
             const std::string& token = "") {
        std::string command = "curl -s --noproxy '*' --max-time 10 ";
        if (!form.empty()) command += "--data '" + form + "&" + kClient + "' ";
        if (!token.empty()) command += "-H 'Authorization: Bearer " + token + "' ";
        command += "'" + service.baseUrl() + "/comment/api/" + path + "?" + query +
                   (form.empty() ? std::string("&") + kClient : "") + "'";
        std::string body;
        testsupport::runCommand(command, &body);
        return Json::parse(body, nullptr, false);
    }
    std::string signIn(const std::string& user) {
        auto reply = ask("sso/login", "", "client_secret=7c9e6679f1a24b0e&user_id=" + user + "&nickname=N");
        return reply.value("access_token", "");
    }

    DemoServiceProcess service;
};

TEST_F(CommentHost, WritingNeedsAKnownClientAndASignedInUser) {
    auto topic = ask("topic/load", "topic_source_id=cmt-5001&topic_title=t");
    ASSERT_TRUE(topic["topic_id"].is_number_integer());
    const std::string topicId = topic["topic_id"].dump();
    EXPECT_EQ(topic["cmt_sum"], 3);

    EXPECT_EQ(ask("comment/submit", "", "topic_id=" + topicId + "&content=hi&reply_id=")["code"], 10030);
    EXPECT_EQ(ask("comment/submit", "", "topic_id=" + topicId + "&content=hi&reply_id=", "forged")["code"], 10030);
    EXPECT_EQ(ask("sso/login", "", "client_secret=wrong&user_id=u1&nickname=N")["code"], 10002);
    std::string unknown;
    testsupport::runCommand("curl -s --noproxy '*' --max-time 10 '" + service.baseUrl() +
                                "/comment/api/topic/load?client_id=nobody&topic_source_id=x'",
                            &unknown);
    EXPECT_EQ(Json::parse(unknown, nullptr, false)["code"], 10001);

    const std::string token = signIn("u1");
    ASSERT_FALSE(token.empty());
    auto posted = ask("comment/submit", "", "topic_id=" + topicId + "&content=%E5%A5%BD&reply_id=", token);
    EXPECT_EQ(posted["code"], 0);
    EXPECT_GE(posted["id"].get<long>(), 1);
    auto page = ask("topic/comments", "topic_id=" + topicId + "&page_size=20&page_no=1&sub_size=100");
    EXPECT_EQ(page["cmt_sum"], 4);
    EXPECT_EQ(page["comments"][0]["content"], "好");
    EXPECT_EQ(page["comments"][0]["passport"]["isv_refer_id"], "u1");
    // Signed out, the token writes nothing more.
    ask("sso/logout", "", "access_token=" + token);
    EXPECT_EQ(ask("comment/submit", "", "topic_id=" + topicId + "&content=x&reply_id=", token)["code"], 10030);
}

TEST_F(CommentHost, AUserLikesACommentOnce) {
    const std::string topicId = ask("topic/load", "topic_source_id=cmt-5001&topic_title=t")["topic_id"].dump();
    auto first = ask("topic/comments", "topic_id=" + topicId)["comments"][0];
    const long before = first["support_count"];
    const std::string like = "action=1&topic_id=" + topicId + "&comment_id=" + first["comment_id"].dump();
    const std::string mine = signIn("u1"), theirs = signIn("u2");
    EXPECT_EQ(ask("comment/action", "", like, mine)["support_count"], before + 1);
    EXPECT_EQ(ask("comment/action", "", like, mine)["support_count"], before + 1);
    EXPECT_EQ(ask("comment/action", "", like, theirs)["support_count"], before + 2);
    auto undo = "action=2&topic_id=" + topicId + "&comment_id=" + first["comment_id"].dump();
    EXPECT_EQ(ask("comment/action", "", undo, mine)["support_count"], before + 1);
}

}  // namespace
