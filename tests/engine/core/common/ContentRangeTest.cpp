#include "engine/core/common/ContentRange.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using core::common::ContentRange;

// What a partial answer's "Content-Range" says: "first-last/total" (total
// -1 for "*"), or "refused".
std::string Read(const std::string& header) {
    ContentRange range;
    if (!ContentRange::Parse(header, range)) return "refused";
    return std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + std::to_string(range.total);
}

TEST(ContentRangeTest, PartialAnswersAndWhatIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"bytes 0-99/1000", "0-99/1000"},
        {"Bytes 900-999/1000", "900-999/1000"},
        {" bytes 5-5/*", "5-5/-1"},
        {"bytes 0-9223372036854775806/9223372036854775807", "0-9223372036854775806/9223372036854775807"},
        {"bytes */1000", "refused"},
        {"bytes 0-1000/1000", "refused"},
        {"bytes 10-9/1000", "refused"},
        {"bytes 0-99/", "refused"},
        {"bytes -5-99/1000", "refused"},
        {"bytes 0-99", "refused"},
        {"bytes 0-9223372036854775808/*", "refused"},
        {"items 0-99/1000", "refused"},
        {"bytes 0 - 99/1000", "refused"},
        {"", "refused"},
    };
    for (const auto& [header, read] : cases) EXPECT_EQ(Read(header), read) << header;
}

}  // namespace
