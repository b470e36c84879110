#include "engine/core/common/File.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

namespace core::common {
namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

class FileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    testsupport::TempDir dir_;
};

struct OpenCase {
    uint32_t flags;
    bool opensMissing;  // creates a file that does not exist
    bool truncates;
    bool canRead;
    bool canWrite;
};

TEST_F(FileTest, OpenFlagsChooseTheMode) {
    const OpenCase cases[] = {
        {File::kRead, false, false, true, false},
        {File::kRead | File::kWrite, false, false, true, true},
        {File::kWrite, true, true, false, true},
        {File::kWrite | File::kText, true, true, false, true},
        {0, false, false, true, true},  // neither bit: read and write, no truncation
    };
    for (const OpenCase& c : cases) {
        const std::string missing = PathOf("missing" + std::to_string(c.flags));
        File probe;
        EXPECT_EQ(probe.Open(missing, c.flags), c.opensMissing) << c.flags;

        const std::string existing = PathOf("existing");
        writeFile(existing, "0123456789");
        File file;
        ASSERT_TRUE(file.Open(existing, c.flags)) << c.flags;
        char buffer[4] = {};
        EXPECT_EQ(file.Read(buffer, 1, 4) == 4, c.canRead) << c.flags;
        file.Seek(0, 0);
        EXPECT_EQ(file.Write("ab", 1, 2) == 2, c.canWrite) << c.flags;
        file.Close();
        const std::string after = readFile(existing);
        EXPECT_EQ(after.size() < 10, c.truncates) << c.flags;
    }
}

TEST_F(FileTest, OpenTwiceAndCloseUnopenedReportErrors) {
    File file;
    errno = 0;
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(file.Tell(), -1);
    ASSERT_TRUE(file.Open(PathOf("f"), File::kWrite));
    EXPECT_FALSE(file.Open(PathOf("f"), File::kWrite));
    EXPECT_EQ(errno, EEXIST);
}

TEST_F(FileTest, ReadingWritingSeekingAndSizes) {
    File file;
    ASSERT_TRUE(file.Open(PathOf("data"), File::kWrite));
    const std::string lines = "first line\nsecond\n" + std::string(20000, 'z');
    EXPECT_EQ(file.WriteData(lines.data(), lines.size(), 4096), static_cast<int64_t>(lines.size()));
    EXPECT_EQ(file.GetSize(), static_cast<int64_t>(lines.size()));
    EXPECT_TRUE(file.Truncate(100));
    EXPECT_EQ(file.GetSize(), 100);
    file.Close();

    ASSERT_TRUE(file.Open(PathOf("data"), File::kRead));
    std::string line;
    EXPECT_TRUE(file.ReadLine(line, 64));
    EXPECT_EQ(line, "first line\n");
    EXPECT_TRUE(file.ReadLine(line, 4));  // at most three bytes
    EXPECT_EQ(line, "sec");
    EXPECT_EQ(file.Tell(), 14);
    EXPECT_TRUE(file.Seek(-10, 2));
    std::string rest = "prefix:";
    EXPECT_EQ(file.ReadString(rest, 1000), 10);
    EXPECT_EQ(rest, "prefix:" + std::string(10, 'z'));
    EXPECT_FALSE(file.ReadLine(line, 64));
    EXPECT_TRUE(line.empty());
}

// A full device takes stdio's buffer and fails only at its flush; a file
// capped in size takes what fits, then fails. Either way, whatever the
// piece size, the writing stops short, the file holds nothing but the
// front of the data, and a close after a failed flush or write is never
// reported as a good one.
TEST_F(FileTest, AFullDeviceStopsTheWritingShort) {
    std::string data(300000, '\0');
    std::mt19937 random(5);
    for (char& byte : data) byte = static_cast<char>(random());
    for (const int64_t piece : {1000, 1237, 65536}) {
        SCOPED_TRACE(piece);
        File full;
        ASSERT_TRUE(full.Open("/dev/full", File::kWrite | File::kBinary));
        EXPECT_LT(full.WriteData(data.data(), static_cast<int64_t>(data.size()), piece), 100000);
        EXPECT_EQ(full.WriteData(data.data(), 10, piece), 0) << "a stream in error takes nothing";
        EXPECT_FALSE(full.Close()) << "bytes were lost before";

        File small;
        ASSERT_TRUE(small.Open("/dev/full", File::kWrite | File::kBinary));
        EXPECT_EQ(small.WriteData(data.data(), 10, piece), 10) << "buffered";
        EXPECT_FALSE(small.Close());

        const std::string capped = PathOf("capped" + std::to_string(piece));
        {
            testsupport::FileSizeLimit limit(100000);
            File file;
            ASSERT_TRUE(file.Open(capped, File::kWrite | File::kBinary));
            EXPECT_LT(file.WriteData(data.data(), static_cast<int64_t>(data.size()), piece),
                      static_cast<int64_t>(data.size()));
            file.Close();
        }
        const std::string kept = readFile(capped);
        EXPECT_LE(kept.size(), 100000u);
        EXPECT_TRUE(kept == data.substr(0, kept.size()));
    }
}

TEST_F(FileTest, LockBitExcludesASecondHolder) {
    writeFile(PathOf("locked"), "x");
    File first;
    File second;
    ASSERT_TRUE(first.Open(PathOf("locked"), File::kRead | File::kWrite | File::kLock));
    EXPECT_FALSE(second.Open(PathOf("locked"), File::kRead | File::kWrite | File::kLock));
    EXPECT_FALSE(second.IsOpen());
    first.Close();
    EXPECT_TRUE(second.Open(PathOf("locked"), File::kRead | File::kWrite | File::kLock));
}

TEST(FilePathTest, PathPieces) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"/a.b/c", "/a.b", "c", ""},
        {"/a/c.tar.gz", "/a", "c.tar.gz", "gz"},
        {"/a/c.", "/a", "c.", ""},
        {"/x", "/", "x", ""},
        {"x", "", "x", ""},
        {"/dir/", "/dir", "", ""},
        {"c:\\dir\\f.log", "c:/dir", "f.log", "log"},
        {"c:\\a.b\\f", "c:/a.b", "f", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(File::GetDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(File::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(File::GetExtension(c.path), c.extension) << c.path;
    }
    std::string legal = "a:b/c";
    EXPECT_EQ(File::MakeLegalFileName(legal, "-"), 2);
    EXPECT_EQ(legal, "a-b-c");
    EXPECT_EQ(File::GetLegalFileName("k\\*?\"<>|&;x", "_"), "k_________x");
}

TEST_F(FileTest, CreateDirectoryRecursiveAndNot) {
    const std::string nested = PathOf("a//b/");
    EXPECT_TRUE(File::CreateDirectory(nested, 0, true));
    EXPECT_TRUE(fs::is_directory(dir_ / "a/b"));
    EXPECT_TRUE(File::CreateDirectory(nested, 0, true));
    EXPECT_FALSE(File::CreateDirectory(PathOf("a"), 0, false));
    EXPECT_TRUE(File::CreateDirectory(PathOf("c"), 0700, false));
    EXPECT_EQ(fs::status(dir_ / "c").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(FileTest, CopyRenameAndRemove) {
    std::mt19937 random(3);
    std::string content(250000, '\0');  // more than two copy blocks
    for (char& byte : content) byte = static_cast<char>(random());
    writeFile(PathOf("source"), content);

    EXPECT_FALSE(File::Copy(PathOf("source"), PathOf("source"), true));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readFile(PathOf("source")), content);

    ASSERT_TRUE(File::Copy(PathOf("source"), PathOf("copy"), false));
    EXPECT_EQ(readFile(PathOf("copy")), content);
    EXPECT_FALSE(File::Copy(PathOf("source"), PathOf("copy"), false));
    EXPECT_EQ(errno, EEXIST);
    writeFile(PathOf("other"), "short");
    ASSERT_TRUE(File::Copy(PathOf("other"), PathOf("copy"), true));
    EXPECT_EQ(readFile(PathOf("copy")), "short");

    EXPECT_FALSE(File::Rename(PathOf("other"), PathOf("copy/../nowhere/x"), false));
    EXPECT_TRUE(File::Rename(PathOf("other"), PathOf("copy"), true));
    EXPECT_FALSE(File::Exists(PathOf("other")));
    EXPECT_TRUE(File::Remove(PathOf("copy")));
    EXPECT_FALSE(File::Remove(PathOf("copy")));
}

TEST_F(FileTest, CopyOfUnreadableSourceFails) {
    // A directory opens for reading but every read fails.
    fs::create_directories(dir_ / "folder");
    EXPECT_FALSE(File::Copy(PathOf("folder"), PathOf("target"), true));
}

TEST_F(FileTest, InfoAndListing) {
    FileInfo missing = File::GetInfo(PathOf("none"));
    EXPECT_EQ(missing.size, -1);
    EXPECT_FALSE(File::GetInfo(PathOf("none"), missing));
    for (int i = 0; i < 5; ++i) writeFile(PathOf("f" + std::to_string(i)), std::string(i, 'x'));
    fs::create_directories(dir_ / "sub");

    std::map<std::string, FileInfo> entries;
    ASSERT_TRUE(File::ListDirectory(dir_.path().string(), entries, true, 0));
    EXPECT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries["f3"].size, 3);
    EXPECT_FALSE(entries["f3"].isDirectory);
    EXPECT_TRUE(entries["sub"].isDirectory);
    EXPECT_GT(entries["f3"].changeTime, 0);
    ASSERT_TRUE(File::ListDirectory(dir_.path().string(), entries, false, 2));
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_FALSE(File::ListDirectory(PathOf("none"), entries, false, 0));
}

TEST_F(FileTest, RecursiveRemovalStaysInsideTheTree) {
    fs::create_directories(dir_ / "tree/a/b");
    writeFile(dir_ / "tree/a/b/leaf", "1");
    writeFile(dir_ / "tree/top", "2");
    fs::create_directories(dir_ / "precious");
    writeFile(dir_ / "precious/keep", "3");
    fs::create_directory_symlink(dir_ / "precious", dir_ / "tree/link");

    EXPECT_FALSE(File::RemoveDirectory(PathOf("tree"), false));  // not empty
    EXPECT_TRUE(File::RemoveDirectory(PathOf("tree"), true));
    EXPECT_FALSE(fs::exists(dir_ / "tree"));
    EXPECT_EQ(readFile(dir_ / "precious/keep"), "3");
}

}  // namespace
}  // namespace core::common
