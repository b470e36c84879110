#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

// Every byte against each set, written out here rather than derived from the
// code: a byte that slips from one set to another changes what a server sees.
TEST(UrlCoding, EachSetKeepsExactlyItsBytes) {
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::string urlBytes = letters + "!#$%&'()*+,-./:;=?@[]_~";
    std::string urlBytesExceptHash = urlBytes;
    urlBytesExceptHash.erase(urlBytesExceptHash.find('#'), 1);
    const struct {
        UrlCoding::Keep keep;
        std::string kept;
    } sets[] = {
        {UrlCoding::Keep::Unreserved, letters + "-._~"},
        {UrlCoding::Keep::UrlBytes, urlBytes},
        {UrlCoding::Keep::UrlBytesExceptHash, urlBytesExceptHash},
    };
    for (const auto& set : sets) {
        for (int byte = 0; byte < 256; ++byte) {
            const std::string text(1, static_cast<char>(byte));
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            const bool kept = byte != 0 && set.kept.find(static_cast<char>(byte)) != std::string::npos;
            EXPECT_EQ(UrlCoding::escape(text, set.keep), kept ? text : std::string(escaped))
                << "byte " << byte << " in set " << static_cast<int>(set.keep);
        }
    }
    EXPECT_EQ(UrlCoding::percentEscape("a b"), UrlCoding::escape("a b", UrlCoding::Keep::Unreserved));
    EXPECT_EQ(UrlCoding::escapeIllegalBytes("a b#"), UrlCoding::escape("a b#", UrlCoding::Keep::UrlBytes));
}
