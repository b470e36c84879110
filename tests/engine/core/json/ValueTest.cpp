#include "engine/core/json/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/core/json/Json.h"

namespace json {
namespace {

struct NumericCase {
    Value value;
    Int asInt;
    UInt asUInt;
    Int64 asInt64;
    UInt64 asUInt64;
    double asDouble;
    bool asBool;
};

TEST(ValueTest, GettersConvertEveryTypeAndReadNumbersFromText) {
    const UInt64 all = std::numeric_limits<UInt64>::max();
    const NumericCase cases[] = {
        {Value("0x1F"), 31, 31, 31, 31, 31.0, false},
        {Value("0X1f"), 31, 31, 31, 31, 31.0, false},
        {Value("0XFFFFFFFFFFFFFFFF"), -1, 0xFFFFFFFFu, -1, all, static_cast<double>(all), false},
        {Value(" 42abc"), 42, 42, 42, 42, 42.0, true},
        {Value("-5"), -5, 0, -5, 0, -5.0, true},
        {Value("abc"), 0, 0, 0, 0, 0.0, false},
        {Value("true"), 0, 0, 0, 0, 0.0, false},
        {Value("1"), 1, 1, 1, 1, 1.0, true},
        {Value(true), 1, 1, 1, 1, 1.0, true},
        {Value(3.99), 3, 3, 3, 3, 3.99, true},
        {Value(-3.99), -3, 0, -3, 0, -3.99, true},
        {Value(1e300), std::numeric_limits<Int>::max(), 0xFFFFFFFFu, std::numeric_limits<Int64>::max(), all, 1e300,
         true},
        {Value(std::nan("")), 0, 0, 0, 0, std::nan(""), true},
        {Value(Int64(4294967297)), 1, 1, 4294967297, 4294967297, 4294967297.0, true},
        {Value(-1), -1, 0xFFFFFFFFu, -1, all, -1.0, true},
        {Value(numericValue), 0, 0, 0, 0, 0.0, false},
        {Value(), 0, 0, 0, 0, 0.0, false},
    };
    for (const NumericCase& c : cases) {
        SCOPED_TRACE(c.value.asString());
        EXPECT_EQ(c.value.asInt(), c.asInt);
        EXPECT_EQ(c.value.asUInt(), c.asUInt);
        EXPECT_EQ(c.value.asInt64(), c.asInt64);
        EXPECT_EQ(c.value.asUInt64(), c.asUInt64);
        if (std::isnan(c.asDouble)) {
            EXPECT_TRUE(std::isnan(c.value.asDouble()));
        } else {
            EXPECT_DOUBLE_EQ(c.value.asDouble(), c.asDouble);
        }
        EXPECT_EQ(c.value.asBool(), c.asBool);
    }
}

TEST(ValueTest, StringFormsOfEachType) {
    EXPECT_EQ(Value(0.1).asString(), "0.1");
    EXPECT_EQ(Value(5.0).asString(), "5");
    EXPECT_EQ(Value(1e21).asString(), "1e+21");
    EXPECT_EQ(Value(7).asString(), "7");
    EXPECT_EQ(Value(UInt64(18446744073709551615ULL)).asString(), "18446744073709551615");
    EXPECT_EQ(Value(true).asString(), "true");
    EXPECT_EQ(Value().asString(), "");
    EXPECT_EQ(Value(numericValue).asString(), "0");
    EXPECT_EQ(Value(stringValue).asString(), "");
    EXPECT_EQ(Value(arrayValue).asString(), "[object Array]");
    EXPECT_EQ(Value(objectValue).asString(), "[object]");
    EXPECT_STREQ(Value(7).asCString(), "");
    EXPECT_STREQ(Value(numericValue).asCString(), "0");
}

TEST(ValueTest, WritableLookupsReplaceOtherTypes) {
    Value text("x");
    text["k"] = 1;
    EXPECT_EQ(toCompactString(text), "{\"k\":1}");

    Value object(objectValue);
    object["a"] = 1;
    object[0] = 5;
    EXPECT_EQ(toCompactString(object), "[5]");

    Value chained;
    chained["a"]["b"] = "c";
    EXPECT_EQ(toCompactString(chained), "{\"a\":{\"b\":\"c\"}}");
}

TEST(ValueTest, SparseArrayKeepsOnlyWrittenIndices) {
    Value array(arrayValue);
    array[3] = 1;
    EXPECT_EQ(array.size(), 4u);
    EXPECT_EQ(&array.get(0), &Value::null);
    EXPECT_TRUE(array.isValidIndex(3));
    EXPECT_FALSE(array.isValidIndex(4));
    array[1] = "mid";  // an insert before the last stored index
    EXPECT_EQ(toCompactString(array), "[null,\"mid\",null,1]");

    Value onlyTwo;
    onlyTwo[2] = "x";
    EXPECT_EQ(toCompactString(onlyTwo), "[null,null,\"x\"]");
}

TEST(ValueTest, ReadOnlyLookupsNeverAdd) {
    Value array;
    array.append(1);
    Value text("s");
    EXPECT_EQ(&array.find("k"), &Value::null);
    EXPECT_EQ(&text.find("k"), &Value::null);
    EXPECT_FALSE(array.isMember("k"));
    EXPECT_EQ(array.size(), 1u);
    EXPECT_EQ(text.asString(), "s");
    EXPECT_EQ(Value().get("k", 9).asInt(), 9);
}

TEST(ValueTest, RemoveMemberAndAppend) {
    Value object;
    object["a"] = 1;
    object["b"] = 2;
    EXPECT_TRUE(object.removeMember("missing").isNull());
    EXPECT_EQ(object.size(), 2u);
    EXPECT_EQ(object.removeMember("a").asInt(), 1);
    EXPECT_FALSE(object.isMember("a"));

    object["a"] = 1;
    object.append("z");  // size 2 is taken before the object becomes an array
    EXPECT_EQ(object.size(), 3u);
    EXPECT_EQ(object.get(2).asString(), "z");
    EXPECT_TRUE(object.get(0).isNull());

    Value self;
    self.append(1);
    self.append(self[0]);  // appending an element of itself
    EXPECT_EQ(toCompactString(self), "[1,1]");
}

TEST(ValueTest, MembersIterateInByteOrder) {
    Value object;
    object["b"] = 1;
    object["a"] = 2;
    object["B"] = 3;
    EXPECT_EQ(object.getMemberNames(), (Value::Members{"B", "a", "b"}));
    std::string order;
    for (auto it = object.begin(); it != object.end(); ++it) order += it.memberName();
    EXPECT_EQ(order, "Bab");
    EXPECT_TRUE(Value(5).begin() == Value(5).end());
}

TEST(ValueTest, CopiesAreDeepAndAssignmentKeepsTargetComments) {
    Value source;
    source["list"].append("x");
    source.setComment("// source", commentBefore);
    Value copy(source);
    copy["list"][0] = "changed";
    EXPECT_EQ(source["list"][0].asString(), "x");
    EXPECT_EQ(copy.getComment(commentBefore), "// source");

    Value target(1);
    target.setComment("// target", commentAfter);
    target = source;
    EXPECT_EQ(target.getComment(commentAfter), "// target");
    EXPECT_FALSE(target.hasComment(commentBefore));

    Value nested;
    nested["inner"]["x"] = 1;
    nested = nested["inner"];  // the source lives inside the target
    EXPECT_EQ(toCompactString(nested), "{\"x\":1}");
}

TEST(ValueTest, CommentsMustStartWithSlash) {
    Value value;
    EXPECT_NO_THROW(value.setComment("// fine", commentBefore));
    EXPECT_NO_THROW(value.setComment("", commentAfter));
    EXPECT_TRUE(value.hasComment(commentAfter));
    try {
        value.setComment("bad", commentBefore);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Comments must start with /");
    }
    EXPECT_FALSE(value.hasComment(commentBefore));
}

}  // namespace
}  // namespace json
