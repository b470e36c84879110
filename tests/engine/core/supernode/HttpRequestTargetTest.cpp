#include "engine/core/supernode/HttpRequestTarget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/common/UrlParser.h"

namespace core::supernode {
namespace {

using Params = std::map<std::string, std::string>;

TEST(HttpRequestTargetTest, SplitsPathAndDecodedQuery) {
    using namespace std::string_literals;
    const struct {
        std::string target;
        std::string url;
        std::string path;
        Params params;
        bool clean;
    } cases[] = {
        {"/play?url=a%20b&x=1#frag", "/play?url=a%20b&x=1#frag", "/play", {{"url", "a b"}, {"x", "1"}}, true},
        {"//play/locals/1.ts?file=/m/a.ts",
         "/play/locals/1.ts?file=/m/a.ts",
         "/play/locals/1.ts",
         {{"file", "/m/a.ts"}},
         true},
        // Only the path is normalised; the query keeps its slashes.
        {"/a/./b//c/../d?f=//x/../y", "/a/b/d?f=//x/../y", "/a/b/d", {{"f", "//x/../y"}}, true},
        {"/p", "/p", "/p", {}, true},
        {"/p?", "/p?", "/p", {}, true},
        {"/p?#", "/p?#", "/p", {}, true},
        // A "?" inside the fragment opens no query.
        {"/p#x?y=1", "/p#x?y=1", "/p", {}, true},
        {"/p?&&a=1&&", "/p?&&a=1&&", "/p", {{"a", "1"}}, true},
        {"/p?=v&k&k2=&k3==x", "/p?=v&k&k2=&k3==x", "/p", {{"", "v"}, {"k", ""}, {"k2", ""}, {"k3", "=x"}}, true},
        {"/p?a+b=c+d%2B", "/p?a+b=c+d%2B", "/p", {{"a b", "c d+"}}, true},
        // Of keys that decode alike, the later one wins.
        {"/p?a=1&a=2", "/p?a=1&a=2", "/p", {{"a", "2"}}, true},
        {"/p?a=1&%61=2", "/p?a=1&%61=2", "/p", {{"a", "2"}}, true},
        {"/p?%61=1&a=2", "/p?%61=1&a=2", "/p", {{"a", "2"}}, true},
        // A broken escape ends its key or value there.
        {"/p?a=x%zz1&b=%4&c%=3", "/p?a=x%zz1&b=%4&c%=3", "/p", {{"a", "x"}, {"b", ""}, {"c", "3"}}, true},
        // NUL bytes, decoded or raw, mark the target unclean.
        {"/p?a=%00", "/p?a=%00", "/p", {{"a", "\0"s}}, false},
        {"/p?%00=1", "/p?%00=1", "/p", {{"\0"s, "1"}}, false},
        {"/p?file=%00&file=/x", "/p?file=%00&file=/x", "/p", {{"file", "/x"}}, false},
        {"/p\0x"s, "/p\0x"s, "/p\0x"s, {}, false},
    };
    for (const auto& c : cases) {
        std::string url = c.target;
        std::string path = "stale";
        Params params = {{"stale", "1"}};
        EXPECT_EQ(c.clean, ParseRequestTarget(url, path, params)) << c.target;
        EXPECT_EQ(c.url, url) << c.target;
        EXPECT_EQ(c.path, path) << c.target;
        EXPECT_EQ(c.params, params) << c.target;
    }
}

// The query parser adds to what the map holds and reads a view as it reads
// the whole text.
TEST(HttpRequestTargetTest, QueryParserKeepsEarlierEntries) {
    Params params = {{"kept", "1"}, {"a", "old"}};
    const std::string text = "xx&a=new&b=%41%42yy";
    EXPECT_TRUE(common::ParseQuery(std::string_view(text).substr(3, text.size() - 5), params));
    EXPECT_EQ((Params{{"kept", "1"}, {"a", "new"}, {"b", "AB"}}), params);
    Params whole;
    EXPECT_TRUE(common::ParseQuery(text, whole));
    EXPECT_EQ((Params{{"xx", ""}, {"a", "new"}, {"b", "AByy"}}), whole);
}

}  // namespace
}  // namespace core::supernode
