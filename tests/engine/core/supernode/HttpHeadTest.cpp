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

// Where a head ends and whether it fits, for every reader of heads alike: a
// head of exactly the limit fits whatever follows it, one byte more does
// not, and without an end it waits only while an end could still fit.
TEST(HttpHeadTest, TakesAHeadUpToItsEmptyLine) {
    using Status = HttpHead::Status;
    const std::string eight = "GET / HT";  // 8 bytes: the limit below
    const struct {
        std::string received;
        Status status;
        size_t length;  // of a head that was read
    } cases[] = {
        {eight + "\r\n\r\nbody", Status::kRead, 12},
        {eight + "\n\nbody", Status::kRead, 10},
        {eight + "\r\n\n", Status::kRead, 11},
        {eight + "\n\r\n", Status::kRead, 11},
        {eight + "x\r\n\r\n", Status::kTooLong, 0},
        {eight + "\r\n", Status::kIncomplete, 0},
        {eight + "\r\n\r", Status::kIncomplete, 0},
        {eight + "x", Status::kIncomplete, 0},
        {eight + "xyzw", Status::kTooLong, 0},
        {"\r\n\r\n", Status::kNoLine, 4},
        {"\n\n", Status::kNoLine, 2},
    };
    for (const auto& c : cases) {
        HttpHead head;
        size_t length = 0;
        EXPECT_EQ(c.status, head.Take(c.received, 8, length)) << c.received;
        EXPECT_EQ(c.length, length) << c.received;
    }
    HttpHead head;
    size_t length = 0;
    ASSERT_EQ(Status::kRead, head.Take("GET /a HTTP/1.1\nHost: x\r\n\n", 100, length));
    const Fields expected = {{"get /a http/1.1", ""}, {"host", "x"}};
    EXPECT_EQ(expected, head.fields);
}

}  // namespace
}  // namespace core::supernode
