#include <gtest/gtest.h>

#include "engine/core/common/UrlEncoding.h"
#include "engine/core/common/UrlParser.h"
#include "platform/foundation/Hex.h"

namespace core::common {
namespace {

TEST(UrlHelpersTest, PercentEncodingTables) {
    EXPECT_EQ(UrlDecode("a%41%2"), "aA");
    EXPECT_EQ(UrlDecode("a+b%zzc"), "a b");
    EXPECT_EQ(UrlDecode("%e4%B8%ad"), "\xE4\xB8\xAD");
    EXPECT_EQ(UrlEncode("a b-c"), "a%20b%2Dc");
    EXPECT_EQ(UrlEncode("_.~\xE4"), "%5F%2E%7E%E4");
    EXPECT_EQ(UrlEncodeControlChars("a b%&=/?\x7f\x01"), "a%20b%25%26%3D/?%7F%01");
    const unsigned char bytes[] = {0x00, 0xAB, 0x1F};
    EXPECT_EQ(foundation::Hex::encode(bytes, 3), "00ab1f");
    EXPECT_EQ(foundation::Hex::encode(bytes, 3, true), "00AB1F");
}

struct UrlParts {
    std::string scheme, host, directory, path, fragment;
    unsigned port = 0;
    std::map<std::string, std::string> query;
};

UrlParts Parse(const std::string& url, bool pathWithQuery = false) {
    UrlParts parts;
    ParseUrlParts(url, parts.scheme, parts.host, parts.port, parts.directory, parts.path, parts.fragment, parts.query,
                  pathWithQuery);
    return parts;
}

TEST(UrlHelpersTest, ParsesSchemeHostPortDirectoryPathQueryAndFragment) {
    UrlParts parts = Parse("RTSP://Host:8080/a/./b//c.m3u8?x=1#f");
    EXPECT_EQ(parts.scheme, "rtsp");
    EXPECT_EQ(parts.host, "Host");
    EXPECT_EQ(parts.port, 8080u);
    EXPECT_EQ(parts.directory, "/a/b/");
    EXPECT_EQ(parts.path, "/a/b/c.m3u8");
    EXPECT_EQ(parts.fragment, "f");
    EXPECT_EQ(parts.query, (std::map<std::string, std::string>{{"x", "1"}}));
    EXPECT_EQ(Parse("RTSP://Host:8080/a/./b//c.m3u8?x=1#f", true).path, "/a/b/c.m3u8?x=1#f");
}

TEST(UrlHelpersTest, ParsesBarePathsAndOddForms) {
    UrlParts local = Parse("/play?id=1&url=http%3A%2F%2Fh%2Fa.m3u8&sp=a+b");
    EXPECT_EQ(local.scheme, "");
    EXPECT_EQ(local.host, "");
    EXPECT_EQ(local.path, "/play");
    EXPECT_EQ(local.directory, "/");
    EXPECT_EQ(local.query["url"], "http://h/a.m3u8");
    EXPECT_EQ(local.query["sp"], "a b");

    UrlParts noSlashes = Parse("example:8080/x");
    EXPECT_EQ(noSlashes.scheme, "example");
    EXPECT_EQ(noSlashes.host, "8080");
    EXPECT_EQ(noSlashes.port, 0u);

    UrlParts hostOnly = Parse("http://cdn.example");
    EXPECT_EQ(hostOnly.host, "cdn.example");
    EXPECT_EQ(hostOnly.path, "/");

    UrlParts emptyQuery = Parse("http://h/a?");
    EXPECT_TRUE(emptyQuery.query.empty());
    EXPECT_EQ(emptyQuery.path, "/a");
}

TEST(UrlHelpersTest, NormalizesPathsCountingChanges) {
    struct Case {
        std::string text, normalized;
        int changes;
    } cases[] = {
        {"/a/b/../c", "/a/c", 1},
        {"/../c", "/c", 1},
        {"/a//b", "/a/b", 1},
        {"/a/./b", "/a/b", 1},
        {"/a/././/b/../c?x=/../#//", "/a/c?x=/../#//", 4},
        {"http://h//a/../b", "http://h/b", 2},
        {"http://h", "http://h", 0},
        // Patterns in the query or fragment alone change nothing.
        {"/a/b.c?x=//./../#/./", "/a/b.c?x=//./../#/./", 0},
        {"/a.b/c./d", "/a.b/c./d", 0},
    };
    for (Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(NormalizeUrlPath(text), c.changes) << c.text;
        EXPECT_EQ(text, c.normalized) << c.text;
    }
}

TEST(UrlHelpersTest, ResolvesReferencesAgainstABase) {
    const std::string base = "s://h:81/live/a.m3u8";
    EXPECT_EQ(ResolveUrl("seg1.ts", base), "s://h:81/live/seg1.ts");
    EXPECT_EQ(ResolveUrl("/x.ts", base), "s://h:81/x.ts");
    EXPECT_EQ(ResolveUrl("//cdn/x.ts", base), "s://cdn/x.ts");
    EXPECT_EQ(ResolveUrl("http://other/x.ts", base), "http://other/x.ts");
    EXPECT_EQ(ResolveUrl("../x.ts", "http://h/a/b.m3u8"), "http://h/a/../x.ts");
    EXPECT_EQ(ResolveUrl("", "http://h/a/b.m3u8"), "http://h/a/");
}

}  // namespace
}  // namespace core::common
