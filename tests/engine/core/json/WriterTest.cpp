#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "engine/core/json/FastWriter.h"
#include "engine/core/json/Json.h"
#include "engine/core/json/StyledWriter.h"

namespace json {
namespace {

Value Example() {
    Value value;
    value["a"] = 1;
    value["b"].append(1);
    value["b"].append(2);
    value["c"] = Value(objectValue);
    return value;
}

TEST(WriterTest, CompactAndStyledFormsOfTheExample) {
    EXPECT_EQ(toCompactString(Example()), R"({"a":1,"b":[1,2],"c":{}})");
    EXPECT_EQ(toStyledString(Example()), "{\n   \"a\" : 1,\n   \"b\" : [ 1, 2 ],\n   \"c\" : {}\n}");
    std::string output;
    StyledWriter().write(Example(), output);
    EXPECT_EQ(output, toStyledString(Example()));
}

TEST(WriterTest, StringsAndKeysEscapeOnlyWhatTheyMust) {
    Value value;
    value["k\t"] = std::string("tab\t,unit\x1f,slash/,quote\",back\\,\xE4\xB8\xAD");
    EXPECT_EQ(toCompactString(value), R"({"k\t":"tab\t,unit\u001F,slash/,quote\",back\\,中"})");
    EXPECT_EQ(toCompactString(Value(stringValue)), "\"\"");
}

TEST(WriterTest, ScalarTexts) {
    Value value;
    value.append(-7);
    value.append(UInt(7));
    value.append(Int64(-9000000000));
    value.append(UInt64(18446744073709551615ULL));
    value.append(0.1);
    value.append(1e21);
    value.append(false);
    value.append(Value());
    value.append(Value(numericValue));
    EXPECT_EQ(toCompactString(value), "[-7,7,-9000000000,18446744073709551615,0.1,1e+21,false,null,0]");
}

TEST(WriterTest, RealsMatchPrintfGeneralFormat) {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-320, 308);
    for (int i = 0; i < 20000; ++i) {
        double real = mantissa(random) * std::pow(10.0, exponent(random));
        char expected[64];
        snprintf(expected, sizeof(expected), "%.10g", real);
        ASSERT_EQ(toCompactString(Value(real)), expected);
    }
}

TEST(WriterTest, StyledArraysBreakAtTheRightMargin) {
    Value zeros;
    for (int i = 0; i < 25; ++i) zeros.append(0);  // 25 * 3 >= 74
    std::string styled = toStyledString(zeros);
    EXPECT_EQ(styled.rfind("[\n   0,\n   0,", 0), 0u) << styled;
    EXPECT_EQ(styled.substr(styled.size() - 6), "   0\n]");

    Value small;
    small.append(1);
    small.append(2);
    small.append(3);
    EXPECT_EQ(toStyledString(small), "[ 1, 2, 3 ]");

    Value longTexts;  // short enough in count, too long in text
    for (int i = 0; i < 3; ++i) longTexts.append(std::string(30, 'x'));
    EXPECT_EQ(toStyledString(longTexts).find('\n'), 1u);

    Value nested;
    nested.append(1);
    nested[1]["k"] = "v";
    EXPECT_EQ(toStyledString(nested), "[\n   1,\n   {\n      \"k\" : \"v\"\n   }\n]");
}

TEST(WriterTest, StyledWriterKeepsComments) {
    Value value;
    ASSERT_TRUE(parse(value, "// head\r\n{\"a\": 1, // one\n\"b\": 2}\n/* tail */"));
    EXPECT_EQ(toStyledString(value), "// head\n\n{\n   \"a\" : 1, // one\n   \"b\" : 2\n}\n/* tail */\n");
}

}  // namespace
}  // namespace json
