#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/core/common/ByteRange.h"
#include "engine/core/common/NumberParse.h"

namespace {

using core::common::ByteRange;

// What a Range header does to a body of a given size: "whole" (the header is
// ignored), "none" (416) or the first and last byte served.
std::string Outcome(const std::string& header, int64_t size) {
    ByteRange range;
    if (!ByteRange::Parse(header, range)) return "whole";
    ByteRange::Span span;
    if (!range.Resolve(size, span)) return "none";
    return std::to_string(span.first) + "-" + std::to_string(span.last);
}

TEST(ByteRangeTest, RangesAgainstABody) {
    const struct {
        const char* header;
        int64_t size;
        const char* outcome;
    } cases[] = {
        {"bytes=0-1", 1000, "0-1"},
        {"bytes=500-", 1000, "500-999"},
        {"bytes=-100", 1000, "900-999"},
        {"bytes=0-5000", 1000, "0-999"},
        {"bytes=-5000", 1000, "0-999"},
        {" Bytes = 10 - 19 ", 1000, "10-19"},
        {"bytes=10-19,30-39", 1000, "10-19"},
        // Offsets past 32 bits stay what they are.
        {"bytes=4294967296-4294967300", 97572, "none"},
        {"bytes=4294967296-", 97572, "none"},
        {"bytes=-4294967297", 97572, "0-97571"},
        {"bytes=4294967296-4294967300", 5000000000, "4294967296-4294967300"},
        {"bytes=1000-", 1000, "none"},
        {"bytes=2000-2100", 1000, "none"},
        {"bytes=-0", 1000, "none"},
        {"bytes=0-0", 0, "none"},
        // Malformed: ignored.
        {"bytes=abc-def", 1000, "whole"},
        {"bytes=18446744073709551615-", 1000, "whole"},
        {"bytes=9223372036854775808-", 1000, "whole"},
        {"bytes=100-50", 1000, "whole"},
        {"bytes=-", 1000, "whole"},
        {"bytes=5", 1000, "whole"},
        {"bytes=+5-10", 1000, "whole"},
        {"bytes=-5-10", 1000, "whole"},
        {"bytes=1 0-20", 1000, "whole"},
        {"items=0-1", 1000, "whole"},
        {"0-1", 1000, "whole"},
        {"", 1000, "whole"},
    };
    for (const auto& c : cases) EXPECT_EQ(Outcome(c.header, c.size), c.outcome) << c.header;
}

TEST(ByteRangeTest, CheckedDecimalTakesOnlyWholeNumbersThatFit) {
    const struct {
        const char* text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},
        {"97572", true, 97572},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"12abc", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        int64_t value = -7;
        EXPECT_EQ(core::common::ParseDecimal64(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : -7) << c.text;
    }
}

}  // namespace
