#include "engine/core/common/FileVersion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::common::FileVersion;

constexpr const char* kMonday = "Mon, 14 Dec 2026 10:00:00 GMT";
constexpr const char* kTuesday = "Tue, 15 Dec 2026 10:00:00 GMT";

TEST(FileVersionTest, IfRangeIsAStrongTagElseADateWhereNoTagWasNamed) {
    const struct {
        FileVersion held;
        std::string ifRange;
    } cases[] = {
        {{"\"a\"", kMonday}, "\"a\""},
        {{"W/\"a\"", kMonday}, ""},
        {{"W/\"a\"", ""}, ""},
        {{"", kMonday}, kMonday},
        {{"", ""}, ""},
    };
    for (const auto& [held, ifRange] : cases)
        EXPECT_EQ(held.IfRange(), ifRange) << held.etag << " " << held.lastModified;
}

// Which answers are of the version the held bytes came from.
TEST(FileVersionTest, AStrongTagDecidesAloneElseEveryFieldBothName) {
    const struct {
        const char* what;
        FileVersion held;
        FileVersion answer;
        bool same;
    } cases[] = {
        {"one strong tag, dates apart", {"\"a\"", kMonday}, {"\"a\"", kTuesday}, true},
        {"strong tags apart, one date", {"\"a\"", kMonday}, {"\"b\"", kMonday}, false},
        {"weak tags apart", {"W/\"1\"", ""}, {"W/\"2\"", ""}, false},
        {"one weak tag", {"W/\"1\"", ""}, {"W/\"1\"", ""}, true},
        {"one weak tag, dates apart", {"W/\"1\"", kMonday}, {"W/\"1\"", kTuesday}, false},
        {"one weak tag, the answer names no date", {"W/\"1\"", kMonday}, {"W/\"1\"", ""}, true},
        {"a strong and a weak tag of one text", {"\"a\"", ""}, {"W/\"a\"", ""}, false},
        {"dates apart", {"", kMonday}, {"", kTuesday}, false},
        {"one date", {"", kMonday}, {"", kMonday}, true},
        {"a tag against a date only", {"\"a\"", kMonday}, {"", kTuesday}, false},
        {"a tag against the same date only", {"\"a\"", kMonday}, {"", kMonday}, true},
        {"the answer names no version", {"\"a\"", kMonday}, {"", ""}, true},
        {"no version held", {"", ""}, {"\"b\"", kTuesday}, true},
    };
    for (const auto& [what, held, answer, same] : cases) EXPECT_EQ(held.SameAs(answer), same) << what;
}

TEST(FileVersionTest, APartialAnswerContinuesOnlyTheHeldBytesOfTheirVersion) {
    const FileVersion held{"W/\"1\"", kMonday};
    const struct {
        const char* what;
        FileVersion::Headers answer;
        int64_t held;
        int64_t size;
        bool continues;
    } cases[] = {
        {"right after the held bytes", {{"content-range", "bytes 500-999/1000"}, {"etag", "W/\"1\""}}, 500, 1000, true},
        {"of another version", {{"content-range", "bytes 500-999/1000"}, {"etag", "W/\"2\""}}, 500, 1000, false},
        {"with another date", {{"content-range", "bytes 500-999/1000"}, {"last-modified", kTuesday}}, 500, 1000, false},
        {"from another byte", {{"content-range", "bytes 400-999/1000"}, {"etag", "W/\"1\""}}, 500, 1000, false},
        {"of another total", {{"content-range", "bytes 500-1999/2000"}, {"etag", "W/\"1\""}}, 500, 1000, false},
        {"of a total not known before", {{"content-range", "bytes 500-1999/2000"}}, 500, -1, true},
        {"without a range", {{"etag", "W/\"1\""}}, 500, 1000, false},
        {"onto no bytes, any version", {{"content-range", "bytes 0-99/1000"}, {"etag", "W/\"2\""}}, 0, 1000, true},
        {"onto no bytes, from another byte", {{"content-range", "bytes 1-99/1000"}}, 0, 1000, false},
    };
    for (const auto& [what, answer, bytes, size, continues] : cases) {
        EXPECT_EQ(held.ContinuedBy(answer, bytes, size), continues) << what;
    }
}

}  // namespace
