#include <gtest/gtest.h>

#include <algorithm>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/platform/coredata/TestModel.h"

using namespace coredata;
using coredatatest::sqliteQuery;
using coredatatest::StoreFixture;

namespace {

struct Row {
    int id;
    const char* name;
    std::optional<int> level;
    bool favourite;
    const char* matchTime;
};

const Row kRows[] = {
    {1, "热门直播", 1, true, "20150601193000"},
    {2, "Premier League", 1, false, "20150601203000"},
    {3, "premier cup", 2, true, "20150602120000"},
    {4, "x' OR '1'='1", std::nullopt, false, "20150531090000"},
    {5, "'; DROP TABLE MenuItem; --", 2, false, "2015060"},
    {6, "100%_sure", 3, true, ""},
};

class PredicateTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& context = fixture.stack.defaultContext();
        for (const Row& row : kRows) {
            auto menu = context.insertNewObject("MenuItem");
            menu->setValue("resourceId", row.id);
            menu->setValue("name", row.name);
            if (row.level) menu->setValue("level", *row.level);
            menu->setValue("isFavorated", row.favourite);
            menu->setValue("orderIndex", row.id);
        }
        ASSERT_FALSE(context.saveToPersistentStoreAndWait());
        context.reset();
    }

    // Ids matched through SQL, checked against evaluation in memory.
    std::vector<int64_t> matching(const Predicate& predicate) {
        auto& context = fixture.stack.defaultContext();
        std::vector<int64_t> fromStore, inMemory;
        for (auto& row : context.findAll("MenuItem", predicate, "resourceId"))
            fromStore.push_back(row->integerValue("resourceId"));
        for (auto& row : context.findAll("MenuItem", std::nullopt, "resourceId"))
            if (predicate.evaluate(*row)) inMemory.push_back(row->integerValue("resourceId"));
        EXPECT_EQ(fromStore, inMemory) << predicate.description();
        return fromStore;
    }

    StoreFixture fixture;
};

using Ids = std::vector<int64_t>;

}  // namespace

TEST_F(PredicateTest, OperatorsAgreeBetweenStoreAndMemory) {
    struct Case {
        const char* format;
        std::vector<PredicateArgument> arguments;
        Ids expected;
    };
    const std::vector<Case> cases = {
        {"SELF.level == 1", {}, {1, 2}},
        {"level = %d", {2}, {3, 5}},
        {"level != 2", {}, {1, 2, 4, 6}},  // nil differs from 2
        {"level < 2", {}, {1, 2}},
        {"level <= %@", {2}, {1, 2, 3, 5}},
        {"level > 1 AND level >= 3", {}, {6}},
        {"level == nil", {}, {4}},
        {"level != nil AND NOT (level == 1)", {}, {3, 5, 6}},
        {"isFavorated == 1 AND (level == nil OR level == 1)", {}, {1}},
        {"isFavorated == YES || resourceId IN {4, 5}", {}, {1, 3, 4, 5, 6}},
        {"resourceId IN %@", {std::vector<int>{2, 6, 99}}, {2, 6}},
        {"resourceId IN %@", {std::vector<int>{}}, {}},
        {"name IN %@", {std::vector<std::string>{"premier cup", "热门直播"}}, {1, 3}},
        {"name LIKE 'Premier*'", {}, {2}},
        {"name LIKE[c] %@", {"premier*"}, {2, 3}},
        {"name LIKE '热门?\?'", {}, {1}},                 // escaped, or the two marks and the quote read as a trigraph
        {"name LIKE %@", {"100%_sure"}, {6}},             // % and _ are plain characters
        {"name LIKE '*\\\\*'", {}, {}},                   // an escaped star is a plain star
        {"resourceId == '3'", {}, {3}},                   // text argument read as the attribute's number
        {"TRUEPREDICATE AND name > 'p'", {}, {1, 3, 4}},  // texts order by bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matching(Predicate::format(c.format, c.arguments)), c.expected) << c.format;
    }
}

TEST_F(PredicateTest, ArgumentsAreMatchedLiterally) {
    const char* hostile[] = {"x' OR '1'='1", "'; DROP TABLE MenuItem; --"};
    EXPECT_EQ(matching(Predicate::format("name == %@", {hostile[0]})), (Ids{4}));
    EXPECT_EQ(matching(Predicate::format("name == %@", {hostile[1]})), (Ids{5}));
    EXPECT_EQ(matching(Predicate::format("name LIKE %@ OR name == %@", {hostile[1], hostile[0]})), (Ids{4, 5}));
    EXPECT_EQ(matching(Predicate::format("name == %@", {"' OR 1=1 --"})), (Ids{}));
    // A quote inside a format constant is a constant too.
    EXPECT_EQ(matching(Predicate::format("name == \"x' OR '1'='1\"")), (Ids{4}));
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM MenuItem"), "6\n");
}

TEST_F(PredicateTest, BadTextsAndKeysAreRejected) {
    const std::vector<std::pair<const char*, std::vector<PredicateArgument>>> malformed = {
        {"name == %@", {}},         // missing argument
        {"name == 'open", {}},      // unterminated text
        {"name == 1 AND", {}},      // dangling operator
        {"(level == 1", {}},        // missing parenthesis
        {"name ~ 1", {}},           // unknown operator
        {"name == 1", {"unused"}},  // argument without specifier
        {"name == %K", {"level"}},  // keys never come from arguments
    };
    for (const auto& [text, arguments] : malformed)
        EXPECT_THROW(Predicate::format(text, arguments), std::invalid_argument) << text;

    auto& context = fixture.stack.defaultContext();
    EXPECT_THROW(context.findAll("MenuItem", Predicate::format("nosuchkey == 1")), std::invalid_argument);
    EXPECT_THROW(context.findAll("MenuItem", std::nullopt, "name; DROP TABLE MenuItem"), std::invalid_argument);
    EXPECT_THROW(context.findAll("NoSuchEntity"), std::invalid_argument);
}

TEST(LikePattern, DayPrefixOfMatchTimes) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    for (const Row& row : kRows) {
        auto match = context.insertNewObject("Match");
        match->setValue("programId", row.id);
        match->setValue("matchTime", row.matchTime);
    }
    auto day = Predicate::format("self.matchTime LIKE %@", {std::string("20150601") + "*"});
    EXPECT_EQ(context.countFor("Match", day), 2u);  // unsaved rows, judged in memory
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    context.reset();
    EXPECT_EQ(context.countFor("Match", day), 2u);  // the same through SQL
}
