#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Numbers.h"

namespace {

// The integer a text starts with: a score with its shoot-out, a count with
// its unit, an id with blanks before it.
TEST(Numbers, LeadingIntegerOfAText) {
    struct Case {
        std::string text;
        std::optional<int64_t> whole;
    };
    const Case cases[] = {
        {"2(4)", 2},
        {" 12", 12},
        {"\t\n 7 ", 7},
        {"55%", 55},
        {"-3 分", -3},
        {"+8", 8},
        {"007", 7},
        {"1.9", 1},
        {"1e300", 1},
        {"12abc", 12},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-5", std::nullopt},
        {"--5", std::nullopt},
        {"- 5", std::nullopt},
        {"(4)2", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999(1)", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(foundation::leadingDigitsFromText(c.text), c.whole) << '"' << c.text << '"';
    // A text's own end is the end: nothing past the view is read.
    EXPECT_EQ(foundation::leadingDigitsFromText(std::string_view("123", 2)), 12);
    // Narrowed to the field, refused when it does not fit.
    EXPECT_EQ(foundation::leadingIntegerFromText<int32_t>("2147483647 分"), INT32_MAX);
    EXPECT_EQ(foundation::leadingIntegerFromText<int32_t>("2147483648"), std::nullopt);
    EXPECT_EQ(foundation::leadingIntegerFromText<uint16_t>("-1"), std::nullopt);
}

// Ports are read whole: nothing past 65535 wraps round, nothing after the
// digits is dropped.
TEST(Numbers, PortOfAText) {
    struct Case {
        std::string text;
        std::optional<uint16_t> port;
    };
    const Case cases[] = {
        {"0", 0},
        {"6990", 6990},
        {" 80 ", 80},
        {"00080", 80},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"99999", std::nullopt},
        {"4294967297", std::nullopt},
        {"80abc", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-1", std::nullopt},
        {"+80", std::nullopt},
        {"8e1", std::nullopt},
        {"80.0", std::nullopt},
        {"0x50", std::nullopt},
        {"8 0", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(foundation::portFromText(c.text), c.port) << '"' << c.text << '"';
}

}  // namespace
