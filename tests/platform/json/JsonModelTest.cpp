#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "platform/foundation/PlistSerialization.h"
#include "platform/json/JsonModel.h"
#include "platform/json/PlistJson.h"

using jsonmodel::Json;
using jsonmodel::Mapping;

namespace {

struct Vote {
    std::string teamId;
    std::optional<std::string> vote;
    static void describeJson(Mapping<Vote>& m) { m.map(&Vote::teamId, "id").map(&Vote::vote, "vote"); }
};

struct UpDown {
    std::string matchId;
    int64_t total = -1;
    double ratio = 0;
    bool open = false;
    std::vector<Vote> competitors;
    static void describeJson(Mapping<UpDown>& m) {
        m.map(&UpDown::matchId, "matchId").map(&UpDown::total, "total").map(&UpDown::ratio, "ratio");
        m.map(&UpDown::open, "open").map(&UpDown::competitors, "competitors");
    }
};

struct Action {
    std::optional<std::string> type;
    std::optional<std::string> upPlayerName;
    std::optional<int> passedTime;
    static void describeJson(Mapping<Action>& m) {
        m.map(&Action::type, "type").map(&Action::upPlayerName, "content.up.playerName");
        m.map(&Action::passedTime, "passedTime");
    }
};

}  // namespace

TEST(JsonModel, RenamedKeysElementClassesAndLenientNumbers) {
    auto json = jsonmodel::parse(R"({"matchId": 10086, "total": "42", "ratio": "0.25", "open": "YES",
        "competitors": [{"id": 7, "vote": 12}, "not an object", {"id": "8", "vote": null}]})");
    ASSERT_TRUE(json);
    auto model = jsonmodel::fromJson<UpDown>(*json);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->matchId, "10086");
    EXPECT_EQ(model->total, 42);
    EXPECT_DOUBLE_EQ(model->ratio, 0.25);
    EXPECT_TRUE(model->open);
    ASSERT_EQ(model->competitors.size(), 2u);
    EXPECT_EQ(model->competitors[0].teamId, "7");
    EXPECT_EQ(model->competitors[0].vote, "12");
    EXPECT_EQ(model->competitors[1].teamId, "8");
    EXPECT_FALSE(model->competitors[1].vote);
}

TEST(JsonModel, KeyPathsAndAbsentKeys) {
    auto actions = jsonmodel::arrayFromJson<Action>(Json::parse(R"([
        {"type": "换人", "content": {"up": {"playerName": "张三"}}, "passedTime": 1830.7},
        {"type": "进球", "content": "flat"},
        {"content": {"up": null}}])"));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].upPlayerName, "张三");
    EXPECT_EQ(actions[0].passedTime, 1830);
    EXPECT_EQ(actions[1].type, "进球");
    EXPECT_FALSE(actions[1].upPlayerName);
    EXPECT_FALSE(actions[2].type);
    EXPECT_FALSE(actions[2].upPlayerName);
    EXPECT_FALSE(jsonmodel::fromJson<Action>(Json::array()));
    EXPECT_FALSE(jsonmodel::parse("{\"unterminated\": "));
}

TEST(PlistJson, RowsRoundTripThroughAPropertyListFile) {
    Json rows = Json::parse(R"([{"name": "英超", "id": 5, "rate": 0.5, "hot": true, "sub": [1, "2"]}])");
    auto plist = jsonmodel::toPropertyList(rows);
    auto xml = foundation::PlistSerialization::toXml(plist);
    ASSERT_TRUE(xml);
    auto back = foundation::PlistSerialization::fromXml(*xml);
    ASSERT_TRUE(back);
    EXPECT_EQ(jsonmodel::toJson(*back), rows);
    // A JSON null cannot go into a property list.
    EXPECT_FALSE(foundation::PlistSerialization::toXml(jsonmodel::toPropertyList(Json::parse(R"([{"a": null}])"))));
}

TEST(JsonModel, OneTypedReadingOfServerValues) {
    const Json object = Json::parse(R"({"x": 1})");
    const Json list = Json::parse(R"(["a"])");
    // Text: strings, and numbers as their decimal text; nothing else.
    EXPECT_EQ(jsonmodel::textOf(Json("标题")), "标题");
    EXPECT_EQ(jsonmodel::textOf(Json(42)), "42");
    EXPECT_EQ(jsonmodel::textOf(Json(2.0)), "2");
    EXPECT_EQ(jsonmodel::textOf(Json(0.25)), "0.25");
    EXPECT_EQ(jsonmodel::textOf(Json(std::numeric_limits<uint64_t>::max())), "18446744073709551615");
    for (const Json& wrong : {object, list, Json(true), Json(nullptr), Json(std::nan(""))})
        EXPECT_FALSE(jsonmodel::textOf(wrong)) << wrong.dump();

    // Integers: exact where they fit the field, refused where they do not.
    EXPECT_EQ(jsonmodel::integerOf<int64_t>(Json(9007199254740993LL)), 9007199254740993LL);
    EXPECT_EQ(jsonmodel::integerOf<int64_t>(Json(" 9007199254740993 ")), 9007199254740993LL);
    EXPECT_EQ(jsonmodel::integerOf<int64_t>(Json(-2.9)), -2);
    EXPECT_EQ(jsonmodel::integerOf<int64_t>(Json("1e3")), 1000);
    EXPECT_EQ(jsonmodel::integerOf<int64_t>(Json(-9223372036854775808.0)), INT64_MIN);
    EXPECT_EQ(jsonmodel::integerOf<int32_t>(Json(2147483647)), 2147483647);
    for (const Json& wrong : {object, list, Json(true), Json(nullptr), Json("abc"), Json("12abc"), Json(""),
                              Json(1e300), Json(9223372036854775808.0), Json(std::numeric_limits<uint64_t>::max()),
                              Json("1e400"), Json("nan"), Json(std::numeric_limits<double>::infinity())})
        EXPECT_FALSE(jsonmodel::integerOf<int64_t>(wrong)) << wrong.dump();
    EXPECT_FALSE(jsonmodel::integerOf<int32_t>(Json(2147483648LL)));
    EXPECT_FALSE(jsonmodel::integerOf<uint16_t>(Json(-1)));

    // The platform's integer value: numbers as above, a text by the integer
    // it starts with.
    EXPECT_EQ(jsonmodel::integerValueOf<int64_t>(Json("2(4)")), 2);
    EXPECT_EQ(jsonmodel::integerValueOf<int64_t>(Json(" 12")), 12);
    EXPECT_EQ(jsonmodel::integerValueOf<int64_t>(Json(-2.9)), -2);
    EXPECT_EQ(jsonmodel::integerValueOf<int64_t>(Json(9007199254740993LL)), 9007199254740993LL);
    for (const Json& wrong : {object, list, Json(true), Json(nullptr), Json("abc"), Json(""), Json(1e300),
                              Json(std::numeric_limits<uint64_t>::max()), Json("99999999999999999999"),
                              Json(std::numeric_limits<double>::infinity())})
        EXPECT_FALSE(jsonmodel::integerValueOf<int64_t>(wrong)) << wrong.dump();
    EXPECT_FALSE(jsonmodel::integerValueOf<int32_t>(Json("2147483648(1)")));

    // Reals: finite numbers and numeric texts.
    EXPECT_EQ(jsonmodel::realOf(Json(" 0.25")), 0.25);
    EXPECT_EQ(jsonmodel::realOf(Json(1e300)), 1e300);
    for (const Json& wrong : {object, Json(false), Json("inf"), Json("0x"), Json(std::nan(""))})
        EXPECT_FALSE(jsonmodel::realOf(wrong)) << wrong.dump();

    // A field that must take a value holds a number at its type's ends.
    EXPECT_EQ(jsonmodel::clampedIntegerOf<int>(Json(1e300)), INT32_MAX);
    EXPECT_EQ(jsonmodel::clampedIntegerOf<int>(Json(std::numeric_limits<uint64_t>::max())), INT32_MAX);
    EXPECT_EQ(jsonmodel::clampedIntegerOf<long>(Json(-1e300)), LONG_MIN);
    EXPECT_EQ(jsonmodel::clampedIntegerOf<int>(Json(std::nan(""))), 0);
    EXPECT_FALSE(jsonmodel::clampedIntegerOf<int>(Json("5")));
}

TEST(JsonModel, FieldsOfTheWrongTypeStayAsTheyWere) {
    auto model = jsonmodel::fromJson<UpDown>(Json::parse(
        R"({"matchId": {"x": 1}, "total": 1e300, "ratio": "inf", "open": [1], "competitors": [{"id": true}]})"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->matchId, "");
    EXPECT_EQ(model->total, -1);
    EXPECT_EQ(model->ratio, 0);
    EXPECT_FALSE(model->open);
    ASSERT_EQ(model->competitors.size(), 1u);
    EXPECT_EQ(model->competitors[0].teamId, "");
}
