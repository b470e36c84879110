#include <gtest/gtest.h>

#include "engine/core/supernode/Url.h"

using core::supernode::Url;

namespace {

struct ParseCase {
    const char* text;
    bool valid;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* directory;
    const char* path;
    const char* fragment;
    uint16_t effectivePort;
};

const ParseCase kParseCases[] = {
    {"rtmp://h:1935/live/s?a=1&b=x%20y#f", true, "rtmp", "h", 1935, "/live/", "/live/s", "f", 1935},
    {"HTTP://Example.com/a/b.m3u8", true, "http", "Example.com", 0, "/a/", "/a/b.m3u8", "", 80},
    {"https://cdn.test/x.ts", true, "https", "cdn.test", 0, "/", "/x.ts", "", 443},
    {"wss://peer.test:0/", true, "wss", "peer.test", 0, "/", "/", "", 443},
    {"http://host.test", true, "http", "host.test", 0, "/", "/", "", 80},
    {"http://h/a/./b//c/../d.ts", true, "http", "h", 0, "/a/b/", "/a/b/d.ts", "", 80},
    {"http://h?x=1#top", true, "http", "h", 0, "/", "/", "top", 80},
    {"host:8080", true, "", "host", 8080, "/", "/", "", 8080},
    {"localhost:8080/play?id=1", true, "", "localhost", 8080, "/", "/play", "", 8080},
    {"127.0.0.1:6990/play", true, "", "127.0.0.1", 6990, "/", "/play", "", 6990},
    {"/play?id=1", true, "", "", 0, "/", "/play", "", 80},
    {"", false, "", "", 0, "/", "/", "", 80},
    {"http://", false, "http", "", 0, "/", "/", "", 80},
    {"http://h:99999/x", false, "http", "h", 0, "/", "/x", "", 80},
    {"http://h:80a/x", false, "http", "h", 0, "/", "/x", "", 80},
    {"http://bad host/x", false, "http", "bad host", 0, "/", "/x", "", 80},
};

}  // namespace

TEST(UrlTest, ParsesTableOfCases) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        Url url;
        EXPECT_EQ(c.valid, url.Parse(c.text));
        EXPECT_EQ(c.scheme, url.scheme);
        EXPECT_EQ(c.host, url.host);
        EXPECT_EQ(c.port, url.port);
        EXPECT_EQ(c.directory, url.directory);
        EXPECT_EQ(c.path, url.path);
        EXPECT_EQ(c.fragment, url.fragment);
        EXPECT_EQ(c.effectivePort, url.EffectivePort());
    }
}

TEST(UrlTest, QueryIsDecodedAndKeepsLastRepeat) {
    Url url;
    ASSERT_TRUE(url.Parse("http://h/p?b=x%20y&a=1&c=a+b&a=2&flag&=v#frag?x=9"));
    const std::map<std::string, std::string> expected = {
        {"", "v"}, {"a", "2"}, {"b", "x y"}, {"c", "a b"}, {"flag", ""}};
    EXPECT_EQ(expected, url.query);
    EXPECT_EQ("frag?x=9", url.fragment);

    // A "#" before "?" means the rest is fragment, not query.
    ASSERT_TRUE(url.Parse("http://h/p#f?x=1"));
    EXPECT_TRUE(url.query.empty());
    EXPECT_EQ("f?x=1", url.fragment);
}

TEST(UrlTest, ParseClearsPreviousFields) {
    Url url;
    ASSERT_TRUE(url.Parse("rtmp://a:1/x?k=v#f"));
    ASSERT_TRUE(url.Parse("/y"));
    EXPECT_EQ("", url.scheme);
    EXPECT_EQ("", url.host);
    EXPECT_EQ(0, url.port);
    EXPECT_TRUE(url.query.empty());
    EXPECT_EQ("", url.fragment);
}

TEST(UrlTest, ToStringLeavesOutDefaultPortsOnly) {
    struct Case {
        const char* scheme;
        uint16_t port;
        const char* expected;
    };
    const Case cases[] = {
        {"http", 80, "http://h/p"},      {"https", 443, "https://h/p"}, {"https", 80, "https://h:80/p"},
        {"http", 443, "http://h:443/p"}, {"", 0, "http://h/p"},         {"rtmp", 1935, "rtmp://h:1935/p"},
        {"ws", 80, "ws://h:80/p"},
    };
    for (const Case& c : cases) {
        Url url;
        url.scheme = c.scheme;
        url.host = "h";
        url.port = c.port;
        url.path = "/p";
        EXPECT_EQ(c.expected, url.ToString());
    }
}

TEST(UrlTest, QueryStringEncodesOnlyWhatBreaksTheUrl) {
    Url url;
    url.Parse("http://h/p");
    EXPECT_EQ("", url.QueryString());
    url.query = {{"b", "x y"}, {"a", "1&2=3"}, {"c", "/path:ok"}};
    url.fragment = "frag";
    EXPECT_EQ("?a=1%262%3D3&b=x%20y&c=/path:ok#frag", url.QueryString());
    EXPECT_EQ("http://h/p?a=1%262%3D3&b=x%20y&c=/path:ok#frag", url.ToString());
}

TEST(UrlTest, ComposedUrlParsesBackToTheSameFields) {
    Url original;
    ASSERT_TRUE(original.Parse("http://cdn.test:8080/live/a.m3u8?tag=a%26b&stream_id=1 2&x=%3D#f"));
    Url again;
    ASSERT_TRUE(again.Parse(original.ToString()));
    EXPECT_EQ(original.host, again.host);
    EXPECT_EQ(original.port, again.port);
    EXPECT_EQ(original.path, again.path);
    EXPECT_EQ(original.query, again.query);
    EXPECT_EQ(original.fragment, again.fragment);
}
