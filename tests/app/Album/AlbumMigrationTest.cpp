// An old store (written by a Python script the way the application kept
// albums before their images were rows) opened by today's model, read back
// with the sqlite3 client.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "NetworkService/Model/AlbumMigrationPolicy.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/PersistentStore.h"
#include "platform/coredata/SqliteConnection.h"
#include "platform/coredata/StoreError.h"
#include "tests/support/TestSupport.h"

namespace {

class AlbumMigrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::runCommand("/usr/bin/python3 '" +
                                          (testsupport::sourceDir() / "tests/app/Album/make_old_store.py").string() +
                                          "' '" + store.string() + "'"),
                  0);
    }
    void TearDown() override { AlbumMigrationPolicy::afterEachAlbumForTesting() = nullptr; }

    std::string sqlite(const std::string& query) const {
        std::string output;
        EXPECT_EQ(testsupport::runCommand("sqlite3 '" + store.string() + "' \"" + query + "\"", &output), 0);
        return output;
    }
    std::optional<coredata::StoreError> open() {
        coredata::PersistentStore opened(store, WNDataModel::make());
        return opened.open();
    }
    std::string albumImages(int albumPk) const {
        return sqlite(
            "SELECT quote(a.imageId), a.image, quote(a.desc), a.[order], a.newsInfo FROM News_images j "
            "JOIN AlbumInfo a ON a.Z_PK = j.target WHERE j.owner = " +
            std::to_string(albumPk) + " ORDER BY j.position");
    }

    testsupport::TempDir folder;
    std::filesystem::path store = folder.path() / "Database.sqlite";
};

const char* const kOldRows = "1|8001|图集 1\n2|8002|图集 2\n3|5001|一条新闻\n4|8003|图集 3\n";

TEST_F(AlbumMigrationTest, EveryOldRowStaysAndImagesBecomeRowsInArrayOrder) {
    ASSERT_EQ(open(), std::nullopt);
    EXPECT_EQ(sqlite("SELECT value FROM Z_METADATA WHERE key = 'modelVersion'"),
              std::to_string(WNDataModel::kVersion) + "\n");
    EXPECT_EQ(sqlite("SELECT Z_PK, newsId, name FROM News ORDER BY Z_PK"), kOldRows);
    EXPECT_EQ(sqlite("SELECT isCollected, collectType, menuId FROM News WHERE Z_PK = 1"), "1|1|isAlbumList\n");
    EXPECT_EQ(albumImages(1),
              "3|http://127.0.0.1:9/c.jpg|'丙'|1|1\n"
              "1|http://127.0.0.1:9/a.jpg|'甲'|2|1\n"
              "2|http://127.0.0.1:9/b.jpg|NULL|3|1\n"
              "NULL|http://127.0.0.1:9/d.jpg|NULL||1\n");
    EXPECT_EQ(albumImages(2), "") << "an empty array: an album without images";
    EXPECT_EQ(albumImages(3), "") << "no array: nothing made";
    EXPECT_EQ(albumImages(4), "7|http://127.0.0.1:9/g.jpg|'庚'|1|4\n");
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM AlbumInfo"), "5\n");

    // Opening again changes nothing.
    ASSERT_EQ(open(), std::nullopt);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM AlbumInfo"), "5\n");
}

// A failure inside the conversion rolls everything back and says so: the
// store is still the old one, and the next start converts it.
TEST_F(AlbumMigrationTest, AFailedMigrationKeepsTheOldStoreAndIsReported) {
    AlbumMigrationPolicy::afterEachAlbumForTesting() = [] {
        throw coredata::SqliteError(1, "the migration was made to fail for a test");
    };
    auto error = open();
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("made to fail"), std::string::npos) << error->message;
    EXPECT_EQ(sqlite("SELECT value FROM Z_METADATA WHERE key = 'modelVersion'"), "1\n");
    EXPECT_EQ(sqlite("SELECT name FROM sqlite_master WHERE name = 'AlbumInfo'"), "");

    AlbumMigrationPolicy::afterEachAlbumForTesting() = nullptr;
    ASSERT_EQ(open(), std::nullopt);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM AlbumInfo"), "5\n");
}

// The process dies after the first album (SIGKILL, as a crash would): the
// old store is intact and readable, and the next start migrates it.
TEST_F(AlbumMigrationTest, AProcessKilledHalfWayLeavesTheOldStore) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AlbumMigrationPolicy::afterEachAlbumForTesting() = [] { raise(SIGKILL); };
        coredata::PersistentStore opened(store, WNDataModel::make());
        opened.open();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was to die half-way";

    EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(sqlite("SELECT value FROM Z_METADATA WHERE key = 'modelVersion'"), "1\n");
    EXPECT_EQ(sqlite("SELECT name FROM sqlite_master WHERE name = 'AlbumInfo'"), "");
    EXPECT_EQ(sqlite("SELECT Z_PK, newsId, name FROM News ORDER BY Z_PK"), kOldRows);

    ASSERT_EQ(open(), std::nullopt);
    EXPECT_EQ(sqlite("SELECT COUNT(*) FROM AlbumInfo"), "5\n");
    EXPECT_EQ(albumImages(1).substr(0, 2), "3|");
}

}  // namespace
