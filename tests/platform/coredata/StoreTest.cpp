#include <gtest/gtest.h>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/platform/coredata/TestModel.h"

#include <nlohmann/json.hpp>

#include <regex>

using namespace coredata;
using coredatatest::sqliteQuery;
using coredatatest::StoreFixture;

namespace {

std::shared_ptr<ManagedObject> addMenu(ManagedObjectContext& context, int id, const std::string& name, int level) {
    auto menu = context.insertNewObject("MenuItem");
    menu->setValue("resourceId", id);
    menu->setValue("name", name);
    menu->setValue("level", level);
    return menu;
}

std::vector<std::string> names(const std::vector<std::shared_ptr<ManagedObject>>& rows) {
    std::vector<std::string> result;
    for (auto& row : rows) result.push_back(row->stringValue("name"));
    return result;
}

}  // namespace

TEST(Store, SqliteCommandLineReadsWhatWeWrite) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto football = addMenu(context, 10, "足球", 1);
    football->addObject("subMenus", addMenu(context, 11, "英超", 2));
    football->addObject("subMenus", addMenu(context, 12, "西甲", 2));
    football->insertObject("subMenus", addMenu(context, 13, "中超", 2), 0);
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());

    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT resourceId, name, level FROM MenuItem ORDER BY resourceId"),
              "10|足球|1\n11|英超|2\n12|西甲|2\n13|中超|2\n");
    EXPECT_EQ(sqliteQuery(fixture.file,
                          "SELECT c.name FROM MenuItem_subMenus j JOIN MenuItem c ON c.Z_PK = j.target "
                          "ORDER BY j.position"),
              "中超\n英超\n西甲\n");
    // The inverse to-one was kept in step.
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM MenuItem WHERE parentMenu IS NOT NULL"), "3\n");
    EXPECT_EQ(sqliteQuery(fixture.file, "PRAGMA integrity_check"), "ok\n");
}

TEST(Store, EveryAttributeKindSurvivesReopening) {
    StoreFixture fixture;
    {
        auto& context = fixture.stack.defaultContext();
        auto match = context.insertNewObject("Match");
        match->setValue("programId", 7001);
        match->setValue("matchName", "A vs B");
        match->setValue("rating", 4.25);
        match->setValue("startDate", Date{1433190600});
        match->setValue("poster", Bytes{0, 1, 2, 255});
        match->setJsonValue("score", nlohmann::json{{"17", "2"}, {"18", ""}});
        auto live = context.insertNewObject("LiveInfo");
        live->setValue("liveId", "L1");
        live->setObject("match", match);
        ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    }
    fixture.stack.cleanUp();
    ASSERT_FALSE(fixture.stack.setupWithStoreFile(fixture.file, coredatatest::makeModel()));

    auto& context = fixture.stack.defaultContext();
    auto match = context.findFirst("Match");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->integerValue("programId"), 7001);
    EXPECT_EQ(match->stringValue("matchName"), "A vs B");
    EXPECT_DOUBLE_EQ(match->doubleValue("rating"), 4.25);
    EXPECT_EQ(*match->value("startDate").get<Date>(), Date{1433190600});
    EXPECT_EQ(*match->value("poster").get<Bytes>(), (Bytes{0, 1, 2, 255}));
    EXPECT_EQ(match->jsonValue("score")["17"], "2");
    EXPECT_TRUE(match->isNil("liveStatus"));
    auto lives = match->objects("liveInfos");
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_EQ(lives[0]->stringValue("liveId"), "L1");
    EXPECT_EQ(lives[0]->object("match"), match);
}

TEST(Store, OneObjectPerRowInAContext) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto parent = addMenu(context, 1, "parent", 1);
    parent->addObject("subMenus", addMenu(context, 2, "child", 2));
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    context.reset();

    auto first = context.findFirst("MenuItem", Predicate::format("resourceId == 2"));
    auto second = context.findFirstByAttribute("MenuItem", "name", "child");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    auto loadedParent = first->object("parentMenu");
    ASSERT_TRUE(loadedParent);
    EXPECT_EQ(loadedParent->objects("subMenus").front(), first);
    EXPECT_EQ(context.findFirst("MenuItem", Predicate::format("level == 1")), loadedParent);
}

TEST(Store, FetchesSeeUnsavedChangesWithSortAndLimit) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    addMenu(context, 1, "b", 1)->setValue("orderIndex", 2);
    addMenu(context, 2, "d", 1)->setValue("orderIndex", 4);
    auto gone = addMenu(context, 3, "c", 1);
    gone->setValue("orderIndex", 3);
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());

    context.deleteObject(gone);
    addMenu(context, 4, "a", 1)->setValue("orderIndex", 1);
    context.findFirstByAttribute("MenuItem", "name", "d")->setValue("level", 2);
    auto level1 = Predicate::format("level == %@", {1});

    EXPECT_EQ(names(context.findAll("MenuItem", level1, "orderIndex")), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names(context.findAll("MenuItem", std::nullopt, "orderIndex", false)),
              (std::vector<std::string>{"d", "b", "a"}));
    EXPECT_EQ(context.findFirst("MenuItem", std::nullopt, "name")->stringValue("name"), "a");
    FetchRequest twoLast{"MenuItem", std::nullopt, SortDescriptor::list("orderIndex", false), 2};
    EXPECT_EQ(names(context.execute(twoLast)), (std::vector<std::string>{"d", "b"}));

    // After the write the store answers the same.
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    context.reset();
    EXPECT_EQ(names(context.findAll("MenuItem", level1, "orderIndex")), (std::vector<std::string>{"a", "b"}));
}

TEST(Store, DeleteMatchingRemovesRowsAndTheirLinks) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto parent = addMenu(context, 1, "parent", 1);
    parent->addObject("subMenus", addMenu(context, 2, "orphan-to-be", 2));
    addMenu(context, 3, "keep", 2);
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());

    EXPECT_EQ(context.deleteAllMatching("MenuItem", Predicate::format("parentMenu != nil")), 1u);
    EXPECT_EQ(parent->countOf("subMenus"), 0u);
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name FROM MenuItem ORDER BY Z_PK"), "parent\nkeep\n");
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM MenuItem_subMenus"), "0\n");
    // A to-many compared with nil asks for an empty relationship.
    EXPECT_EQ(names(context.findAll("MenuItem", Predicate::format("subMenus == nil AND level == 1"))),
              (std::vector<std::string>{"parent"}));
}

TEST(Store, RelationshipsStayInStepOnBothEnds) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto first = addMenu(context, 1, "first", 1);
    auto second = addMenu(context, 2, "second", 1);
    auto child = addMenu(context, 3, "child", 2);
    first->addObject("subMenus", child);
    child->setObject("parentMenu", second);  // moves the child
    EXPECT_EQ(first->countOf("subMenus"), 0u);
    EXPECT_TRUE(second->contains("subMenus", *child));

    auto a = context.insertNewObject("Team"), b = context.insertNewObject("Team");
    auto match = context.insertNewObject("Match");
    match->setObjects("teams", {b, a});
    match->addObject("teams", b);  // already there: keeps its place
    EXPECT_EQ(match->objects("teams"), (std::vector<std::shared_ptr<ManagedObject>>{b, a}));
    EXPECT_EQ(a->objects("relationMatch").front(), match);
    match->setObjects("teams", {});
    EXPECT_EQ(a->countOf("relationMatch"), 0u);
}

TEST(Store, NamedStoreLivesUnderTheSandboxLibrary) {
    Stack stack;
    ASSERT_FALSE(stack.setupAutoMigratingStack(coredatatest::makeModel()));
    auto expected =
        std::filesystem::path(std::getenv("WN_HOME")) / "Library" / "Application Support" / "Database.sqlite";
    EXPECT_EQ(stack.storeFile(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));
    stack.cleanUp();
    std::filesystem::remove(expected);
}

// A store file that cannot be read is kept aside with its journal files and
// a new store takes its place, so the application starts with empty tables
// instead of failing at its first fetch.
TEST(Store, DamagedFileIsKeptAsideAndANewStoreIsMade) {
    struct Case {
        const char* what;
        std::string bytes;
        bool damaged;
    };
    std::string header("SQLite format 3\0", 16);
    const Case cases[] = {
        {"text", "this is not a database\n", true},
        {"a header and then noise", header + std::string(4080, '\x5a'), true},
        {"an empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        auto file = dir / "Database.sqlite";
        testsupport::writeFile(file, c.bytes);
        testsupport::writeFile(dir / "Database.sqlite-wal", "old wal");
        testsupport::writeFile(dir / "Database.sqlite-shm", "old shm");
        Stack stack;
        auto error = stack.setupWithStoreFile(file, coredatatest::makeModel());
        ASSERT_FALSE(error) << error->message;
        addMenu(stack.defaultContext(), 1, "new", 1);
        ASSERT_FALSE(stack.defaultContext().saveToPersistentStoreAndWait());
        EXPECT_EQ(sqliteQuery(file, "SELECT name FROM MenuItem"), "new\n");
        if (!c.damaged) {
            EXPECT_FALSE(stack.lastRecovery());
            continue;
        }
        ASSERT_TRUE(stack.lastRecovery());
        auto kept = stack.lastRecovery()->keptAs;
        EXPECT_EQ(kept.parent_path(), dir.path());
        EXPECT_TRUE(
            std::regex_match(kept.filename().string(), std::regex(R"(Database-corrupt-[0-9]{8}-[0-9]{6}\.sqlite)")))
            << kept;
        EXPECT_FALSE(stack.lastRecovery()->error.message.empty());
        EXPECT_TRUE(testsupport::readFile(kept) == c.bytes) << "the damaged file is kept as it was";
        EXPECT_EQ(testsupport::readFile(kept.string() + "-wal"), "old wal");
        // SQLite rewrites the shared-memory index on opening; it holds no rows.
        EXPECT_TRUE(std::filesystem::exists(kept.string() + "-shm"));
    }
}
