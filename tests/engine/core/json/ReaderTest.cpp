#include "engine/core/json/Reader.h"

#include <gtest/gtest.h>

#include "engine/core/json/Json.h"

namespace json {
namespace {

struct NumberCase {
    const char* text;
    ValueType type;
    const char* compact;
};

TEST(ReaderTest, NumbersTakeTheirTypeFromTheText) {
    const NumberCase cases[] = {
        {"0x1F", uint64Value, "31"},
        {"0X1f", uint64Value, "31"},
        {"0xff", uint64Value, "255"},
        {"12", int64Value, "12"},
        {"-12", int64Value, "-12"},
        {"9223372036854775807", int64Value, "9223372036854775807"},
        {"9223372036854775808", uint64Value, "9223372036854775808"},
        {"18446744073709551615", realValue, "1.844674407e+19"},
        {"-9223372036854775808", realValue, "-9.223372037e+18"},
        {"1.0", realValue, "1"},
        {"2.5e3", realValue, "2500"},
        {"0", int64Value, "0"},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        Value value;
        ASSERT_TRUE(parse(value, c.text));
        EXPECT_EQ(value.type(), c.type);
        EXPECT_EQ(toCompactString(value), c.compact);
    }
}

TEST(ReaderTest, AnyValueMayStandAloneAndTrailingTextIsIgnored) {
    const char* documents[] = {"\"text\"", "true", "null", "7", "{} trailing [", "[] ]"};
    for (const char* document : documents) {
        Value value;
        EXPECT_TRUE(parse(value, document)) << document;
    }
    Value value;
    ASSERT_TRUE(parse(value, "{} anything"));
    EXPECT_EQ(toCompactString(value), "{}");
}

TEST(ReaderTest, MinusBeforeHexEndsTheNumberToken) {
    Value value;
    Reader reader;
    EXPECT_TRUE(reader.parse("-0x10", value));  // "-0", then ignored text
    EXPECT_EQ(value.type(), int64Value);
    EXPECT_EQ(value.asInt(), 0);
}

TEST(ReaderTest, CommentsAreSkippedAndCollected) {
    Value value;
    ASSERT_TRUE(parse(value, "/* lead */ [1, // one\n 2]"));
    EXPECT_EQ(toCompactString(value), "[1,2]");
    EXPECT_EQ(value.getComment(commentBefore), "/* lead */");
    EXPECT_EQ(value[0].getComment(commentAfterOnSameLine), "// one\n");

    Value object;
    ASSERT_TRUE(parse(object, "{\n  // about a\n  \"a\" : 1 /* same */\n}\n// tail"));
    EXPECT_EQ(object["a"].getComment(commentBefore), "// about a\n");
    EXPECT_EQ(object["a"].getComment(commentAfterOnSameLine), "/* same */");
    EXPECT_EQ(object.getComment(commentAfter), "// tail");

    Value plain;
    ASSERT_TRUE(parse(plain, "/* lead */ [1]", false));
    EXPECT_FALSE(plain.hasComment(commentBefore));
}

TEST(ReaderTest, StringEscapesDecodeToUtf8) {
    Value value;
    ASSERT_TRUE(parse(value, R"(["\"\\\/\b\f\n\r\t", "\u00e9\u4e2d", "\ud83d\ude00", "raw é"])"));
    EXPECT_EQ(value[0].asString(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ(value[1].asString(), "\xC3\xA9\xE4\xB8\xAD");
    EXPECT_EQ(value[2].asString(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(value[3].asString(), "raw \xC3\xA9");
}

TEST(ReaderTest, RepeatedKeyKeepsTheLastValue) {
    Value value;
    ASSERT_TRUE(parse(value, R"({"a":1,"a":[2]})"));
    EXPECT_EQ(toCompactString(value), R"({"a":[2]})");
}

struct ErrorCase {
    const char* document;
    const char* report;
};

TEST(ReaderTest, ErrorsCarryLineAndColumn) {
    const ErrorCase cases[] = {
        {"{\"a\" 1}", "* Line 1, Column 6\n  Missing ':' after object member name\n"},
        {"[1,]", "* Line 1, Column 4\n  Syntax error: value, object or array expected.\n"},
        {"{\"a\":1,}", "* Line 1, Column 8\n  Missing '}' or object member name\n"},
        {"{\"a\":1 \"b\":2}", "* Line 1, Column 8\n  Missing ',' or '}' in object declaration\n"},
        {"[1 2 3]", "* Line 1, Column 4\n  Missing ',' or ']' in array declaration\n"},
        {"\r\n[\n -.]", "* Line 3, Column 2\n  '-.' is not a number.\n"},
        {"\r\r[1x]", "* Line 3, Column 3\n  Missing ',' or ']' in array declaration\n"},
        {"[\"a\\qb\"]", "* Line 1, Column 2\n  Bad escape sequence in string\nSee Line 1, Column 5 for detail.\n"},
        {"[\"\\u12\"]",
         "* Line 1, Column 2\n  Bad unicode escape sequence in string: four digits expected.\n"
         "See Line 1, Column 5 for detail.\n"},
        {"[\"\\u12G4\"]",
         "* Line 1, Column 2\n  Bad unicode escape sequence in string: hexadecimal digit expected.\n"
         "See Line 1, Column 7 for detail.\n"},
        {"[\"\\ud83d\"]",
         "* Line 1, Column 2\n  additional six characters expected to parse unicode surrogate pair.\n"
         "See Line 1, Column 9 for detail.\n"},
        {"[\"\\ud83dxx\\u0041\"]",
         "* Line 1, Column 2\n  expecting another \\u token to begin the second half of a unicode surrogate pair\n"
         "See Line 1, Column 9 for detail.\n"},
        {"", "* Line 1, Column 1\n  Syntax error: value, object or array expected.\n"},
        {"[tru]", "* Line 1, Column 2\n  Syntax error: value, object or array expected.\n"},
        {"\"open", "* Line 1, Column 1\n  Syntax error: value, object or array expected.\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.document);
        Reader reader;
        Value value;
        EXPECT_FALSE(reader.parse(c.document, value));
        EXPECT_EQ(reader.getFormatedErrorMessages(), c.report);
    }
}

TEST(ReaderTest, FailedParseKeepsWhatWasRead) {
    Value value;
    EXPECT_FALSE(parse(value, R"({"a":1,"b":[2 3]})"));
    EXPECT_EQ(value["a"].asInt(), 1);
    Reader reader;
    EXPECT_FALSE(reader.parse("[", value));
    EXPECT_TRUE(reader.parse("[1]", value));  // a reader can be reused
    EXPECT_EQ(reader.getFormatedErrorMessages(), "");
}

TEST(ReaderTest, DeepNestingIsRefusedNotCrashed) {
    std::string deep(100000, '[');
    Reader reader;
    Value value;
    EXPECT_FALSE(reader.parse(deep, value));
    EXPECT_NE(reader.getFormatedErrorMessages().find("Nesting too deep"), std::string::npos);

    std::string fine = std::string(Reader::kMaxDepth, '[') + std::string(Reader::kMaxDepth, ']');
    EXPECT_TRUE(reader.parse(fine, value));
}

TEST(ReaderTest, ParsesACharacterRangeWithoutCopying) {
    const char text[] = "[1,2]garbage";
    Reader reader;
    Value value;
    ASSERT_TRUE(reader.parse(text, text + 5, value));
    EXPECT_EQ(toCompactString(value), "[1,2]");
}

}  // namespace
}  // namespace json
