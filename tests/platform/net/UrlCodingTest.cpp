#include <gtest/gtest.h>

#include "platform/net/UrlCoding.h"

using net::UrlCoding;

TEST(UrlCoding, ResolvesPathsAgainstABaseLikeLinks) {
    struct Case {
        const char* base;
        const char* relative;
        const char* expected;
    };
    const Case cases[] = {
        {"http://h:1/sms/ipad/v1/", "episodes/", "http://h:1/sms/ipad/v1/episodes/"},
        {"http://h:1/sms/ipad/v1/", "/chat/history", "http://h:1/chat/history"},
        {"http://h:1/", "sms/app/v1/configs", "http://h:1/sms/app/v1/configs"},
        {"http://h:1", "x", "http://h:1/x"},
        {"http://h:1/a/b?q=1", "c", "http://h:1/a/c"},
        {"http://h:1/a/", "http://other/y", "http://other/y"},
        {"http://h:1/a/", "", "http://h:1/a/"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlCoding::resolve(c.base, c.relative), c.expected) << c.relative;
}

TEST(UrlCoding, AppendsQueriesAndSplitsOnlyWellFormedUrls) {
    EXPECT_EQ(UrlCoding::appendQuery("http://h/x", "a=1"), "http://h/x?a=1");
    EXPECT_EQ(UrlCoding::appendQuery("http://h/x?b=2", "a=1"), "http://h/x?b=2&a=1");
    EXPECT_EQ(UrlCoding::appendQuery("http://h/x?", "a=1"), "http://h/x?a=1");
    EXPECT_EQ(UrlCoding::appendQuery("http://h/x", ""), "http://h/x");

    auto parts = UrlCoding::split("http://[::1]:8080?x=1", {"http"});
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->host, "::1");
    EXPECT_EQ(parts->port, "8080");
    EXPECT_EQ(parts->target, "/?x=1");
    for (const char* bad : {"", "h/x", "http://", "http://u@h/", "http://h:0x1/", "http://h/a b", "file:///etc"}) {
        EXPECT_FALSE(UrlCoding::split(bad, {"http"})) << bad;
    }
}

TEST(UrlCoding, EscapesValuesWhollyAndFormedUrlsOnlyWhereIllegal) {
    EXPECT_EQ(UrlCoding::percentEscape("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
    const std::string formed = "http://127.0.0.1:9/d?x=a%2Bb&y=1#f";
    EXPECT_EQ(UrlCoding::escapeIllegalBytes(formed), formed);
    EXPECT_EQ(UrlCoding::escapeIllegalBytes("http://h/a b\"<é>|\x7f"), "http://h/a%20b%22%3C%C3%A9%3E%7C%7F");
}
