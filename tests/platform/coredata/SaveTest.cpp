#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/PersistentStore.h"
#include "tests/platform/coredata/TestModel.h"

using namespace coredata;
using coredatatest::sqliteQuery;
using coredatatest::StoreFixture;
using testsupport::runMainUntil;

namespace {

struct Outcome {
    bool called = false;
    bool saved = false;
    std::optional<StoreError> error;
};

SaveCompletion recordInto(Outcome& outcome) {
    return [&outcome](bool saved, const std::optional<StoreError>& error) { outcome = Outcome{true, saved, error}; };
}

std::shared_ptr<ManagedObject> addMenu(ManagedObjectContext& context, int id, const std::string& name) {
    auto menu = context.insertNewObject("MenuItem");
    menu->setValue("resourceId", id);
    menu->setValue("name", name);
    return menu;
}

}  // namespace

TEST(Save, CompletionArrivesOnTheMainLoopAfterTheWrite) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    addMenu(context, 1, "one");
    Outcome outcome;
    context.saveToPersistentStore(recordInto(outcome));
    EXPECT_FALSE(outcome.called);  // never from inside the call
    EXPECT_FALSE(context.hasChanges());
    ASSERT_TRUE(runMainUntil([&] { return outcome.called; }));
    EXPECT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name FROM MenuItem"), "one\n");

    Outcome nothing;
    context.saveToPersistentStore(recordInto(nothing));
    ASSERT_TRUE(runMainUntil([&] { return nothing.called; }));
    EXPECT_FALSE(nothing.saved);
    EXPECT_FALSE(nothing.error);
}

TEST(Save, ForcedFailureIsReportedAndTheChangesAreKeptForTheNextSave) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto menu = addMenu(context, 1, "kept");
    fixture.stack.store().failNextSaveForTesting();
    Outcome failed;
    context.saveToPersistentStore(recordInto(failed));
    ASSERT_TRUE(runMainUntil([&] { return failed.called; }));
    EXPECT_FALSE(failed.saved);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, kForcedSaveFailure);
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM MenuItem"), "0\n");  // rolled back
    // Rows pushed but not yet written are still found by fetches.
    EXPECT_EQ(context.findFirstByAttribute("MenuItem", "name", "kept"), menu);

    menu->setValue("level", 2);
    Outcome retried;
    context.saveToPersistentStore(recordInto(retried));
    ASSERT_TRUE(runMainUntil([&] { return retried.called; }));
    EXPECT_TRUE(retried.saved);
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name, level FROM MenuItem"), "kept|2\n");
}

TEST(Save, FailedWriteOfADeletionKeepsTheRowUntilARetry) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    auto menu = addMenu(context, 1, "doomed");
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    context.deleteObject(menu);
    fixture.stack.store().failNextSaveForTesting();
    auto error = context.saveToPersistentStoreAndWait();
    ASSERT_TRUE(error);
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT COUNT(*) FROM MenuItem"), "1\n");
    EXPECT_EQ(context.countFor("MenuItem"), 0u);
    addMenu(context, 2, "next");
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name FROM MenuItem"), "next\n");
}

// A writer that cannot even open its connection (on a full disk the
// journal's index finds no room) fails the save like any failed write: the
// changes are kept and written by the first save that can.
TEST(Save, AWriterThatCannotConnectFailsTheSaveAndKeepsTheChanges) {
    StoreFixture fixture;
    auto& context = fixture.stack.defaultContext();
    addMenu(context, 1, "kept");
    auto moved = fixture.file.string() + ".away";
    std::filesystem::rename(fixture.file, moved);
    std::filesystem::create_directory(fixture.file);  // no database opens here
    Outcome failed;
    context.saveToPersistentStore(recordInto(failed));
    ASSERT_TRUE(runMainUntil([&] { return failed.called; }));
    EXPECT_FALSE(failed.saved);
    ASSERT_TRUE(failed.error);

    std::filesystem::remove(fixture.file);
    std::filesystem::rename(moved, fixture.file);
    addMenu(context, 2, "next");
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name FROM MenuItem ORDER BY name"), "kept\nnext\n");
}

TEST(Save, RootContextWritesOnItsOwnThreadAndTheMainContextCatchesUp) {
    StoreFixture fixture;
    auto& main = fixture.stack.defaultContext();
    auto menu = addMenu(main, 1, "before");
    ASSERT_FALSE(main.saveToPersistentStoreAndWait());

    auto& root = fixture.stack.rootSavingContext();
    std::thread::id writer;
    Outcome outcome;
    root.perform([&] {
        writer = std::this_thread::get_id();
        root.importObject("MenuItem", nlohmann::json{{"resourceId", 1}, {"name", "after"}});
        root.importObject("MenuItem", nlohmann::json{{"resourceId", 2}, {"name", "new"}});
        root.saveToPersistentStore(recordInto(outcome));
    });
    ASSERT_TRUE(runMainUntil([&] { return outcome.called; }));
    EXPECT_NE(writer, std::this_thread::get_id());
    EXPECT_TRUE(outcome.saved);
    ASSERT_TRUE(runMainUntil([&] { return menu->stringValue("name") == "after"; }));
    EXPECT_EQ(main.countFor("MenuItem"), 2u);
}

// A reader of the file (another process, in WAL mode) sees a save only once
// it is written, so "…AndWait" must also wait for the saves queued before it,
// even when it has nothing new of its own.
TEST(Save, SaveAndWaitWaitsForEverySaveQueuedBeforeIt) {
    StoreFixture fixture;
    auto& main = fixture.stack.defaultContext();
    // Keeps the writer busy, so the saves below stay queued behind it for a while.
    fixture.stack.rootSavingContext().perform([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    addMenu(main, 1, "queued");
    main.saveToPersistentStore();
    ASSERT_FALSE(main.hasChanges());

    EXPECT_EQ(main.saveToPersistentStoreAndWait(), std::nullopt);
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name FROM MenuItem"), "queued\n");

    auto& root = fixture.stack.rootSavingContext();
    root.perform([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
    root.perform([&root] {
        root.importObject("MenuItem", nlohmann::json{{"resourceId", 2}, {"name", "root"}});
        root.saveToPersistentStore();
    });
    EXPECT_EQ(main.saveToPersistentStoreAndWait(), std::nullopt);
    EXPECT_EQ(sqliteQuery(fixture.file, "SELECT name FROM MenuItem ORDER BY resourceId"), "queued\nroot\n");
}
