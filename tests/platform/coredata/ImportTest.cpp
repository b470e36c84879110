#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/platform/coredata/TestModel.h"

using namespace coredata;
using coredatatest::sqliteQuery;
using coredatatest::StoreFixture;
using json = nlohmann::json;

namespace {

// A typed entity with the three hooks, as the match entity uses them.
class HookedMatch : public ManagedObject {
public:
    bool shouldImport(const json& record) override {
        auto id = record.find("id");
        if (id == record.end()) return false;
        Value value = id->is_string()   ? Value(id->get<std::string>())
                      : id->is_number() ? Value(id->get<double>())
                                        : Value();
        return value.coerced(AttributeType::Integer).toInteger() != 0;
    }
    void willImport(const json& record) override {
        auto competitors = record.find("competitors");
        if (competitors != record.end() && competitors->is_array() && !competitors->empty()) setObjects("teams", {});
    }
    void didImport(const json&) override { setValue("matchName", "imported " + std::to_string(++imports)); }
    int imports = 0;
};

// Adjusts a record before the import, as the user entity keeps a stored nickname.
class GuardedUser : public ManagedObject {
public:
    bool importValuesForKeys(const json& record) override {
        json copy = record;
        if (!isNil("nickName") && copy.contains("uid")) copy.erase("nickname");
        return ManagedObject::importValuesForKeys(copy);
    }
};

std::shared_ptr<Model> hookedModel() {
    auto model = coredatatest::makeModel();
    model->entity("Match")->setClass<HookedMatch>();
    model->entity("UserInfo")->setClass<GuardedUser>();
    return model;
}

std::vector<int64_t> teamIds(const ManagedObject& match) {
    std::vector<int64_t> ids;
    for (auto& team : match.objects("teams")) ids.push_back(team->integerValue("teamId"));
    return ids;
}

}  // namespace

TEST(Import, SamePrimaryKeyUpdatesTheRow) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto first = context.importObject("MenuItem", json::parse(R"({"resourceId": 5, "name": "old", "level": 1})"));
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    context.reset();

    auto rows = context.importArray("MenuItem", json::parse(R"([{"resourceId": "5", "name": "new"},
                                                                {"resourceId": 6, "name": "other"},
                                                                {"resourceId": 6, "name": "other again"}])"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], rows[2]);                   // found among this import's own new rows
    EXPECT_EQ(rows[0]->integerValue("level"), 1);  // absent keys keep their values
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT resourceId, name FROM MenuItem ORDER BY resourceId"),
              "5|new\n6|other again\n");
}

TEST(Import, HooksFilterPrepareAndFinishEachRecord) {
    StoreFixture fixture(hookedModel());
    auto& context = fixture.stack.defaultContext();
    EXPECT_EQ(context.importObject("Match", json::parse(R"({"id": 0})")), nullptr);
    EXPECT_EQ(context.importObject("Match", json::parse(R"({"name": "no id"})")), nullptr);
    EXPECT_EQ(context.countFor("Match"), 0u);  // refused records leave no row

    auto match = context.importObject("Match", json::parse(R"({"id": "123", "competitors": [{"id": 1}, {"id": 2}]})"));
    ASSERT_TRUE(match);
    EXPECT_EQ(match->integerValue("programId"), 123);
    EXPECT_EQ(teamIds(*match), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(match->stringValue("matchName"), "imported 1");

    context.importObject("Match", json::parse(R"({"id": 123, "competitors": []})"));
    EXPECT_EQ(teamIds(*match), (std::vector<int64_t>{1, 2}));  // empty list keeps the teams
    context.importObject("Match", json::parse(R"({"id": 123, "competitors": [{"id": 3}, {"id": 1}]})"));
    EXPECT_EQ(teamIds(*match), (std::vector<int64_t>{3, 1}));  // a new list replaces them
    EXPECT_EQ(match->stringValue("matchName"), "imported 3");
    EXPECT_EQ(context.countFor("Team"), 3u);
}

TEST(Import, RelatedRecordsAreFoundByTheirPrimaryKey) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto matches = context.importArray("Match", json::parse(R"([
        {"id": 1, "competitors": [{"id": 7, "name": "Reds"}], "lives": [{"liveId": "a"}, {"liveId": "b"}]},
        {"id": 2, "competitors": [{"id": 7, "name": "Reds FC"}], "lives": {"liveId": "b"}}])"));
    ASSERT_EQ(matches.size(), 2u);
    auto team = matches[0]->objects("teams").front();
    EXPECT_EQ(team, matches[1]->objects("teams").front());
    EXPECT_EQ(team->stringValue("teamName"), "Reds FC");
    EXPECT_EQ(team->countOf("relationMatch"), 2u);
    // Stream b has one match: taking it for match 2 leaves match 1 with a only.
    EXPECT_EQ(matches[0]->countOf("liveInfos"), 1u);
    EXPECT_EQ(matches[1]->objects("liveInfos").front()->object("match"), matches[1]);

    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM Team"), "1\n");
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM Match_teams"), "2\n");
}

TEST(Import, MappedKeysKeyPathsAndValueConversion) {
    StoreFixture fixture(hookedModel());
    auto& context = fixture.stack.defaultContext();
    auto user = context.importObject(
        "UserInfo",
        json::parse(
            R"({"uid": "u1", "userid": "ignored", "nickname": "Ann", "content": {"up": {"playerName": "Bo"}}})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->stringValue("userId"), "u1");
    EXPECT_EQ(user->stringValue("upPlayerName"), "Bo");

    // Same account under another key; the subclass keeps the stored nickname.
    auto again = context.importObject("UserInfo", json::parse(R"({"user_id": "u1", "uid": "x", "nickname": "Zed"})"));
    EXPECT_EQ(again, user);
    EXPECT_EQ(user->stringValue("nickName"), "Ann");
    context.importObject("UserInfo", json::parse(R"({"user_id": "u1", "nickname": null})"));
    EXPECT_TRUE(user->isNil("nickName"));

    auto match = context.importObject(
        "Match", json::parse(
                     R"({"id": 9, "matchTime": 20150601, "liveStatus": "2", "rating": "4.5", "score": {"1": "3"},
            "startDate": "2015-06-01T20:30:00+08:00"})"));
    EXPECT_EQ(match->stringValue("matchTime"), "20150601");
    EXPECT_EQ(match->value("liveStatus"), Value(2));
    EXPECT_DOUBLE_EQ(match->doubleValue("rating"), 4.5);
    EXPECT_EQ(match->jsonValue("score"), json::parse(R"({"1": "3"})"));
    EXPECT_EQ(match->value("startDate").get<Date>()->secondsSince1970, 1433161800);
    // Text that is no number counts as an absent key: the stored value stays.
    context.importObject("Match", json::parse(R"({"id": 9, "liveStatus": "soon"})"));
    EXPECT_EQ(match->value("liveStatus"), Value(2));
    context.importObject("Match", json::parse(R"({"id": 9, "liveStatus": null})"));
    EXPECT_TRUE(match->isNil("liveStatus"));  // null clears
}

TEST(Import, WrongTypedAndUnfitValuesCountAsAbsentKeys) {
    StoreFixture fixture(hookedModel());
    auto& context = fixture.stack.defaultContext();
    // An object under the first key of a field lets the next key speak; a
    // list, an object or a flag never becomes text.
    auto user =
        context.importObject("UserInfo", json::parse(R"({"user_id": {"x": 1}, "uid": "u7", "nickname": ["a"]})"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->stringValue("userId"), "u7");
    EXPECT_TRUE(user->isNil("nickName"));
    EXPECT_TRUE(context.importObject("UserInfo", json::parse(R"({"uid": "u8", "nickname": true})"))->isNil("nickName"));
    auto named = context.importObject("UserInfo", json::parse(R"({"user_id": null, "uid": "u9"})"));
    EXPECT_EQ(named->stringValue("userId"), "u9") << "a null lets the next key speak";

    // Numbers that no int64 holds are refused, never converted blindly.
    for (const char* id : {"1e300", "-1e300", "9223372036854775808", "18446744073709551615", "\"1e400\"", "\"nan\""}) {
        auto team = context.importObject("Team", json::parse(std::string(R"({"id": )") + id + R"(, "name": "A"})"));
        ASSERT_TRUE(team) << id;
        EXPECT_TRUE(team->isNil("teamId")) << id;
    }
    auto match = context.importObject("Match", json::parse(R"({"id": 9, "rating": 4.5, "matchTime": 12})"));
    EXPECT_EQ(match->stringValue("matchTime"), "12") << "a number where text is expected is its decimal text";
    context.importObject("Match", json::parse(R"({"id": 9, "rating": "inf", "startDate": [1]})"));
    EXPECT_DOUBLE_EQ(match->doubleValue("rating"), 4.5);
    EXPECT_TRUE(match->isNil("startDate"));
    // Exact digits past 2^53 survive.
    auto exact = context.importObject("Team", json::parse(R"({"id": "9007199254740993"})"));
    EXPECT_EQ(exact->integerValue("teamId"), 9007199254740993LL);
}

TEST(Import, RealsReadAsIntegersByOneRule) {
    // Stored reals never reach an integer by a bare cast: as an attribute
    // they are refused, as a reading they are held at int64's ends.
    const double kBig = 1e300;
    EXPECT_TRUE(Value(kBig).coerced(AttributeType::Integer).isNil());
    EXPECT_TRUE(Value(std::nan("")).coerced(AttributeType::Double).isNil());
    EXPECT_EQ(Value(-2.9).coerced(AttributeType::Integer), Value(-2));
    EXPECT_EQ(Value(kBig).toInteger(), INT64_MAX);
    EXPECT_EQ(Value(-kBig).toInteger(), INT64_MIN);
    EXPECT_EQ(Value(std::nan("")).toInteger(), 0);
    EXPECT_EQ(Value(Date{kBig}).toInteger(), INT64_MAX);
    EXPECT_EQ(Value("1e300").coerced(AttributeType::Integer), Value());
}

TEST(Import, NonObjectsImportNothing) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    EXPECT_EQ(context.importObject("MenuItem", json::parse("[1, 2]")), nullptr);
    EXPECT_TRUE(context.importArray("MenuItem", json::parse(R"("text")")).empty());
    EXPECT_EQ(context.importArray("MenuItem", json::parse(R"([1, null, {"resourceId": 1}])")).size(), 1u);
}
