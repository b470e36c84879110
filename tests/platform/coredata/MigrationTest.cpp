#include <gtest/gtest.h>

#include "platform/coredata/ManagedObject.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "tests/platform/coredata/TestModel.h"

using namespace coredata;
using coredatatest::sqliteQuery;

namespace {

std::shared_ptr<Model> versionOne() {
    auto model = std::make_shared<Model>(1);
    auto& news = model->addEntity("News");
    news.addAttribute("newsId", AttributeType::Integer);
    news.addAttribute("name", AttributeType::String);
    news.addToMany("related", "News", "", true);
    return model;
}

// Renames name to title, adds an attribute and an entity.
std::shared_ptr<Model> versionTwo() {
    auto model = std::make_shared<Model>(2);
    auto& news = model->addEntity("News");
    news.addAttribute("newsId", AttributeType::Integer);
    news.addAttribute("title", AttributeType::String).renamed("name");
    news.addAttribute("isCollected", AttributeType::Boolean);
    news.addToMany("related", "News", "", true);
    news.addToMany("images", "AlbumInfo", "newsInfo", true);
    auto& album = model->addEntity("AlbumInfo");
    album.addAttribute("url", AttributeType::String);
    album.addToOne("newsInfo", "News", "images");
    return model;
}

}  // namespace

TEST(Migration, OlderStoreKeepsItsRowsUnderTheNewModel) {
    testsupport::TempDir dir;
    auto file = dir / "Database.sqlite";
    {
        Stack stack;
        ASSERT_FALSE(stack.setupWithStoreFile(file, versionOne()));
        auto& context = stack.defaultContext();
        auto first = context.insertNewObject("News");
        first->setValue("newsId", 1);
        first->setValue("name", "第一条");
        auto second = context.insertNewObject("News");
        second->setValue("newsId", 2);
        second->setValue("name", "second");
        first->addObject("related", second);
        ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    }

    Stack stack;
    ASSERT_FALSE(stack.setupWithStoreFile(file, versionTwo()));
    auto& context = stack.defaultContext();
    auto rows = context.findAll("News", std::nullopt, "newsId");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->stringValue("title"), "第一条");
    EXPECT_TRUE(rows[0]->isNil("isCollected"));
    EXPECT_EQ(rows[0]->objects("related").front(), rows[1]);

    auto image = context.insertNewObject("AlbumInfo");
    image->setValue("url", "http://127.0.0.1/a.png");
    rows[1]->addObject("images", image);
    rows[1]->setValue("isCollected", true);
    auto third = context.insertNewObject("News");  // new ids follow the old rows
    EXPECT_GT(third->objectId(), rows[1]->objectId());
    ASSERT_FALSE(context.saveToPersistentStoreAndWait());
    EXPECT_EQ(sqliteQuery(file, "SELECT newsId, title, isCollected FROM News ORDER BY Z_PK"),
              "1|第一条|\n2|second|1\n||\n");
    EXPECT_EQ(sqliteQuery(file, "SELECT value FROM Z_METADATA WHERE key = 'modelVersion'"), "2\n");
}

TEST(Migration, StoreOfANewerModelIsRefusedAndLeftAlone) {
    testsupport::TempDir dir;
    auto file = dir / "Database.sqlite";
    {
        Stack stack;
        ASSERT_FALSE(stack.setupWithStoreFile(file, versionTwo()));
    }
    std::string before = sqliteQuery(file, "SELECT sql FROM sqlite_master ORDER BY name");
    Stack stack;
    auto error = stack.setupWithStoreFile(file, versionOne());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, kNewerStoreVersion);
    EXPECT_FALSE(stack.isSetUp());
    EXPECT_EQ(sqliteQuery(file, "SELECT sql FROM sqlite_master ORDER BY name"), before);
}

// Every start opens the store; one already at the model's version must not
// be written (a write costs each start a sync of the disk).
TEST(Migration, StoreAtTheModelVersionIsLeftUnwritten) {
    testsupport::TempDir dir;
    auto file = dir / "Database.sqlite";
    {
        Stack stack;
        ASSERT_FALSE(stack.setupWithStoreFile(file, versionTwo()));
        auto row = stack.defaultContext().insertNewObject("News");
        row->setValue("newsId", 7);
        ASSERT_FALSE(stack.defaultContext().saveToPersistentStoreAndWait());
    }
    const std::string before = testsupport::readFile(file);
    {
        Stack stack;
        ASSERT_FALSE(stack.setupWithStoreFile(file, versionTwo()));
        EXPECT_EQ(stack.defaultContext().findAll("News", std::nullopt, "newsId").size(), 1u);
    }
    EXPECT_TRUE(testsupport::readFile(file) == before) << "the store file changed";
    auto wal = file;
    wal += "-wal";
    EXPECT_TRUE(!std::filesystem::exists(wal) || std::filesystem::file_size(wal) == 0);
}
