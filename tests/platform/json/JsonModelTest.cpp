#include <gtest/gtest.h>

#include "platform/foundation/PlistSerialization.h"
#include "platform/json/JsonModel.h"
#include "platform/json/PlistJson.h"

using jsonmodel::Json;
using jsonmodel::Mapping;

namespace {

struct Vote {
    std::string teamId;
    std::optional<std::string> vote;
    static void describeJson(Mapping<Vote>& m) {
        m.map(&Vote::teamId, "id").map(&Vote::vote, "vote");
    }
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
