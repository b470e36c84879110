#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/TypeNames.h"

namespace core::common {
namespace {

TEST(TextUtilTest, FormatStringHandlesAnyLength) {
    std::string longText(5000, 'x');
    EXPECT_EQ(FormatString("%s-%d", longText.c_str(), 7), longText + "-7");
    std::string text = "a";
    EXPECT_EQ(AppendFormat(text, "%s%u", longText.c_str(), 3u), "a" + longText + "3");
    EXPECT_EQ(Int64ToString(-9000000000), "-9000000000");
    EXPECT_EQ(DoubleToString(0.1), "0.1");
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
    EXPECT_EQ(IntToString(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(Int64ToString(INT64_MIN), "-9223372036854775808");
}

// A bare "%s" copies its text as it is (finished log lines pass this way);
// anything around it is still a pattern.
TEST(TextUtilTest, BareTextPatternCopiesItsArgumentUnread) {
    EXPECT_EQ(FormatString("%s", "100%d of %s"), "100%d of %s");
    EXPECT_EQ(FormatString("%s", ""), "");
    EXPECT_EQ(FormatString("%s!", "a%%b"), "a%%b!");
    std::string text = "x";
    EXPECT_EQ(AppendFormat(text, "%s", std::string(3000, 'y').c_str()), "x" + std::string(3000, 'y'));
}

struct IntCase {
    const char* text;
    int32_t defaultValue;
    int32_t expected;
};

TEST(TextUtilTest, LenientIntegers) {
    const IntCase cases[] = {
        {"X1f", 7, 31}, {"x1f", 7, 7}, {"0x1F", 7, 0},     {"", 7, 7},   {" 42", 7, 42},
        {"B101", 0, 5}, {"X", 9, 0},   {"-12abc", 0, -12}, {"+3", 0, 3}, {"abc", 5, 5},
    };
    for (const IntCase& c : cases) {
        EXPECT_EQ(ToInt(c.text, c.defaultValue), c.expected) << c.text;
        EXPECT_EQ(ToInt64(c.text, c.defaultValue), c.expected) << c.text;
    }
    EXPECT_EQ(ToUInt(" 42", 7), 7u);
    EXPECT_EQ(ToUInt("-1", 7), 7u);
    EXPECT_EQ(ToUInt("42x", 7), 42u);
    EXPECT_EQ(ToUInt("4294967297", 7), 1u);  // wraps
    EXPECT_EQ(ToUInt("XFFFFFFFF", 0), 4294967295u);
    EXPECT_EQ(ToInt64("X7FFFFFFFFFFFFFFF", 0), INT64_MAX);
    EXPECT_DOUBLE_EQ(ToDouble("2.5x", 1.0), 2.5);
    EXPECT_DOUBLE_EQ(ToDouble("X1", 1.0), 0.0);
    EXPECT_DOUBLE_EQ(ToDouble("", 1.0), 1.0);
}

struct SplitCase {
    const char* text;
    const char* separator;
    int maxItems;
    bool skipEmpty;
    int length;
    std::vector<std::string> items;
};

TEST(TextUtilTest, SplittingRules) {
    const SplitCase cases[] = {
        {"a,,b,", ",", 0, false, -1, {"a", "", "b"}},
        {"a,,b,", ",", 0, true, -1, {"a", "b"}},
        {"a,,b,", ",", 2, false, -1, {"a", ",b,"}},
        {",a", ",", 0, false, -1, {"", "a"}},
        {"a::b::c", "::", 0, false, -1, {"a", "b", "c"}},
        {"a,b,c", ",", 0, false, 3, {"a", "b"}},
        {"a,b,c", ",", 0, false, 99, {"a", "b", "c"}},
        {"a,b", "", 0, false, -1, {}},
        {"", ",", 0, false, -1, {}},
    };
    for (const SplitCase& c : cases) {
        std::vector<std::string> items{"stale"};
        int count = SplitStringEx(c.text, items, c.separator, c.maxItems, c.skipEmpty, c.length);
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(count, static_cast<int>(c.items.size())) << c.text;
    }
    std::set<std::string> set;
    EXPECT_EQ(SplitStringToSet("a;b;a", set, ';'), 3);
    EXPECT_EQ(set, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(SplitStringToSet(";", set, ';'), 1);
    EXPECT_EQ(set, (std::set<std::string>{""}));
    std::list<std::string> list;
    EXPECT_EQ(SplitStringToList("x y", list, ' '), 2);
}

TEST(TextUtilTest, KeyValueLists) {
    std::map<std::string, std::string> map{{"kept", "1"}};
    EXPECT_EQ(ParseKeyValues("A = 1&&b&c=x=y", map, "&", "=", true, true, true), 3);
    EXPECT_EQ(map, (std::map<std::string, std::string>{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"kept", "1"}}));

    std::map<std::string, std::string> raw;
    EXPECT_EQ(ParseKeyValues("K = v ;K = w", raw, ";", "="), 2);
    EXPECT_EQ(raw, (std::map<std::string, std::string>{{"K ", " w"}}));
}

TEST(TextUtilTest, CaseTrimReplaceCompare) {
    std::string mixed = "aB\xC3\xA9z";
    EXPECT_EQ(ToUpper(mixed), "AB\xC3\xA9Z");
    EXPECT_EQ(ToLower(mixed), "ab\xC3\xA9z");
    std::string padded = " \t\r\n x y \v\f";
    EXPECT_EQ(Trim(padded), "x y");
    std::string blank = "   ";
    EXPECT_EQ(Trim(blank), "");
    EXPECT_FALSE(IsSpace(0xA0));
    EXPECT_FALSE(IsDigit(0xB2));

    std::string text = "aaa";
    EXPECT_EQ(ReplaceAll(text, "a", "aa"), 3);  // replacements are not searched again
    EXPECT_EQ(text, "aaaaaa");
    EXPECT_EQ(ReplaceAll(text, "", "x"), 0);

    EXPECT_LT(CompareString("A", "a", false), 0);
    EXPECT_EQ(CompareString("Abc", "aBC", true), 0);
    EXPECT_GT(CompareCString("\xC3", "a", false), 0);  // bytes compare unsigned
    EXPECT_GT(CompareString("\xC3", "a", true), 0);
    // A NUL inside a text does not end it.
    EXPECT_GT(CompareString(std::string("identity\0, x", 12), "IDENTITY", true), 0);
    EXPECT_LT(CompareString("chunked", std::string("chunked\0", 8), false), 0);
}

TEST(TextUtilTest, TypeNames) {
    EXPECT_STREQ(GetChannelTypeName(0), "vod");
    EXPECT_STREQ(GetChannelTypeName(3), "stream");
    EXPECT_STREQ(GetChannelTypeName(-1), "unknown");
    EXPECT_STREQ(GetChannelTypeName(4), "unknown");
    EXPECT_STREQ(GetPieceTypeName(1), "pn");
    EXPECT_STREQ(GetPieceTypeName(2), "unknown");
}

}  // namespace
}  // namespace core::common
