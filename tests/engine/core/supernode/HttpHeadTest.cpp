#include "engine/core/supernode/HttpHead.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace core::supernode {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

TEST(HttpHeadTest, ReadsRequestAndStatusLinesAlike) {
    const struct {
        const char* block;
        std::vector<std::string> start;
    } cases[] = {
        {"GET /play?id=1 HTTP/1.1\r\nHost: x", {"GET", "/play?id=1", "HTTP/1.1"}},
        {"HTTP/1.1 404 Not Found Here\r\n", {"HTTP/1.1", "404", "Not Found Here"}},
        {"HTTP/1.0 200\r\n", {"HTTP/1.0", "200"}},
        {"GARBAGE", {"GARBAGE"}},
    };
    for (const auto& c : cases) {
        HttpHead head;
        ASSERT_TRUE(head.Read(c.block)) << c.block;
        EXPECT_EQ(head.start, c.start) << c.block;
    }
    HttpHead empty;
    EXPECT_FALSE(empty.Read(""));
}

// Names are trimmed and lower-cased, values trimmed, and every copy of a
// field stays in order so a caller can refuse a second Content-Length.
TEST(HttpHeadTest, KeepsEveryFieldInOrder) {
    HttpHead head;
    ASSERT_TRUE(head.Read("POST / HTTP/1.1\r\nContent-Length: 5\r\n  X-Odd :a: b \r\ncontent-length:x\r\nbare"));
    const Fields expected = {
        {"post / http/1.1", ""}, {"content-length", "5"}, {"x-odd", "a: b"}, {"content-length", "x"}, {"bare", ""}};
    EXPECT_EQ(head.fields, expected);
}

}  // namespace
}  // namespace core::supernode
