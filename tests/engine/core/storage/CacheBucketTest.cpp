#include "engine/core/storage/CacheBucket.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/TestSupport.h"

namespace core::storage {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kDay = 86400;

class CacheBucketTest : public ::testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    fs::path PathOf(const std::string& key) const { return directory_ / key; }

    // Gives a file access and modification times offset seconds from now;
    // the status-change time stays now, so only future offsets reorder files.
    void SetFileTime(const std::string& key, int64_t offset) {
        const int64_t when = probe_->wall / 1000000 + offset;
        const timeval times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(utimes(PathOf(key).c_str(), times), 0);
    }

    void Put(const std::string& key, const std::string& bytes) { testsupport::writeFile(PathOf(key), bytes); }

    common::InstalledProbe probe_;
    testsupport::TempDir dir_;
    fs::path directory_ = dir_ / "rvn-dcaches";
    CacheBucket cache_{directory_.string()};
};

TEST_F(CacheBucketTest, WriteReadRoundTripAndReplace) {
    ASSERT_TRUE(cache_.Open(0, 0, 0));
    EXPECT_EQ(cache_.GetCapacity(), CacheBucket::kDefaultCapacity);
    EXPECT_EQ(cache_.GetMaxCount(), CacheBucket::kDefaultMaxCount);
    std::string segment(1000, '\0');
    for (size_t i = 0; i < segment.size(); ++i) segment[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(cache_.Write("seg-1.ts", segment.data(), segment.size()));
    EXPECT_TRUE(cache_.Exists("seg-1.ts"));
    std::string read;
    EXPECT_EQ(cache_.ReadString("seg-1.ts", read), 1000);
    EXPECT_EQ(read, segment);
    char buffer[100];
    EXPECT_EQ(cache_.Read("seg-1.ts", buffer, sizeof(buffer)), 100);
    EXPECT_EQ(std::string(buffer, 100), segment.substr(0, 100));

    ASSERT_TRUE(cache_.Write("seg-1.ts", "short", 5));
    EXPECT_EQ(testsupport::readFile(PathOf("seg-1.ts")), "short");
    EXPECT_EQ(cache_.GetItemCount(), 1);
    EXPECT_EQ(cache_.GetTotalSize(), 5);
    EXPECT_TRUE(cache_.Remove("seg-1.ts"));
    EXPECT_FALSE(cache_.Exists("seg-1.ts"));
    EXPECT_FALSE(cache_.Remove("seg-1.ts"));
    EXPECT_EQ(cache_.Read("seg-1.ts", buffer, sizeof(buffer)), -1);
}

// A process that dies while it writes (here: stopped by the file size
// limit) leaves no file under the key, and the next Open clears what it left.
TEST_F(CacheBucketTest, WriteCutShortLeavesNoFileUnderTheKey) {
    ASSERT_TRUE(cache_.Open(0, 0, 0));
    ASSERT_TRUE(cache_.Write("seg-2.ts", "older", 5));
    const std::string segment(100000, 'x');
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &small);
        cache_.Write("seg-1.ts", segment.data(), static_cast<int64_t>(segment.size()));
        cache_.Write("seg-2.ts", segment.data(), static_cast<int64_t>(segment.size()));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_FALSE(cache_.Exists("seg-1.ts"));
    std::string out;
    EXPECT_EQ(cache_.ReadString("seg-2.ts", out), 5);
    EXPECT_EQ(out, "older");

    const fs::path writing = directory_ / CacheBucket::kWritingFolder;
    EXPECT_FALSE(fs::is_empty(writing));
    CacheBucket reopened{directory_.string()};
    ASSERT_TRUE(reopened.Open(0, 0, 0));
    EXPECT_FALSE(fs::exists(writing));
    EXPECT_EQ(reopened.GetItemCount(), 1);
}

TEST_F(CacheBucketTest, ReadCompleteDropsFilesOfAnotherSize) {
    ASSERT_TRUE(cache_.Open(0, 0, 0));
    struct Case {
        const char* name;
        const char* bytes;
        int64_t expected;
        int64_t result;
    };
    const Case cases[] = {
        {"whole", "abcdef", 6, 6},
        {"short", "abc", 6, -1},
        {"oversize", "abcdefgh", 6, -1},
        {"size unknown", "abc", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("seg", c.bytes);
        std::string out = "untouched";
        EXPECT_EQ(cache_.ReadComplete("seg", c.expected, out), c.result);
        EXPECT_EQ(out, c.result < 0 ? "untouched" : c.bytes);
        EXPECT_EQ(cache_.Exists("seg"), c.result >= 0);
    }
    std::string out;
    EXPECT_EQ(cache_.ReadComplete("absent", 6, out), -1);
}

TEST_F(CacheBucketTest, CountLimitRemovesTheOldestOtherFile) {
    ASSERT_TRUE(cache_.Open(0, 3, 0));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(cache_.Write("old" + std::to_string(i), "x", 1));
        SetFileTime("old" + std::to_string(i), 10 * i);
    }
    ASSERT_TRUE(cache_.Write("new", "y", 1));
    EXPECT_FALSE(cache_.Exists("old1"));
    EXPECT_TRUE(cache_.Exists("old2"));
    EXPECT_TRUE(cache_.Exists("old3"));
    EXPECT_TRUE(cache_.Exists("new"));
    EXPECT_EQ(cache_.GetItemCount(), 3);
}

TEST_F(CacheBucketTest, SizeLimitKeepsTotalWithinCapacity) {
    ASSERT_TRUE(cache_.Open(1000, 0, 0));
    const std::string segment(300, 's');
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(cache_.Write("seg" + std::to_string(i), segment.data(), segment.size()));
        SetFileTime("seg" + std::to_string(i), 10 * (i + 1));
        EXPECT_LE(cache_.GetTotalSize(), 1000);
    }
    EXPECT_EQ(cache_.GetItemCount(), 3);
    EXPECT_TRUE(cache_.Exists("seg9"));
    EXPECT_TRUE(cache_.Exists("seg8"));
    EXPECT_TRUE(cache_.Exists("seg7"));
}

TEST_F(CacheBucketTest, FilesOlderThanTheMaximumAgeGoAtOpen) {
    fs::create_directories(directory_);
    Put("stale", "old segment");
    Put("fresh", "new segment");
    SetFileTime("fresh", 20 * kDay);
    // Thirty-two days pass before the next start.
    probe_->Advance(32 * kDay * 1000000);
    ASSERT_TRUE(cache_.Open(0, 0, 0));
    EXPECT_FALSE(cache_.Exists("stale"));
    EXPECT_TRUE(cache_.Exists("fresh"));
    EXPECT_EQ(cache_.GetItemCount(), 1);
}

TEST_F(CacheBucketTest, ShorterMaximumAgeFromOpen) {
    fs::create_directories(directory_);
    Put("a", "1");
    probe_->Advance(2 * kDay * 1000000);
    ASSERT_TRUE(cache_.Open(0, 0, static_cast<int32_t>(kDay)));
    EXPECT_FALSE(cache_.Exists("a"));
}

TEST_F(CacheBucketTest, FileJustWrittenSurvivesEvenOverTheLimits) {
    ASSERT_TRUE(cache_.Open(10, 0, 0));
    const std::string big(50, 'b');
    ASSERT_TRUE(cache_.Write("big", big.data(), big.size()));
    ASSERT_TRUE(cache_.Write("big", big.data(), big.size()));
    EXPECT_TRUE(cache_.Exists("big"));
    EXPECT_EQ(cache_.GetTotalSize(), 50);
}

TEST_F(CacheBucketTest, SubdirectoriesAreNeitherCountedNorDeleted) {
    ASSERT_TRUE(cache_.Open(0, 1, 0));
    ASSERT_TRUE(cache_.Write("sub/inner.ts", "inner", 5));
    ASSERT_TRUE(cache_.Write("top.ts", "top", 3));
    EXPECT_TRUE(cache_.Exists("sub/inner.ts"));
    EXPECT_TRUE(cache_.Exists("top.ts"));
    EXPECT_EQ(cache_.GetItemCount(), 1);
    EXPECT_FALSE(cache_.Exists("sub"));  // a directory is not a cached file
}

TEST_F(CacheBucketTest, ReadStringRefusesHugeFilesAndLeavesOutput) {
    ASSERT_TRUE(cache_.Open(0, 0, 0));
    testsupport::writeFile(PathOf("huge"), "");
    fs::resize_file(PathOf("huge"), 70 * 1048576);  // sparse
    std::string out = "untouched";
    EXPECT_EQ(cache_.ReadString("huge", out), -1);
    EXPECT_EQ(out, "untouched");
}

TEST_F(CacheBucketTest, KeysThatLeaveTheDirectoryAreRefused) {
    ASSERT_TRUE(cache_.Open(0, 0, 0));
    testsupport::writeFile(dir_ / "outside", "must survive");
    const char* const keys[] = {
        "",       "../outside",         "/etc/passwd", "..",          "a/../../outside", "..\\outside",
        "sub/..", "a\\..\\..\\outside", ".writing",    ".writing/1-1"};
    for (const std::string key : keys) {
        std::string out = "untouched";
        EXPECT_FALSE(cache_.Write(key, "evil", 4)) << key;
        EXPECT_FALSE(cache_.Exists(key)) << key;
        EXPECT_EQ(cache_.ReadString(key, out), -1) << key;
        EXPECT_EQ(cache_.Read(key, out.data(), 1), -1) << key;
        EXPECT_FALSE(cache_.Remove(key)) << key;
        EXPECT_EQ(out, "untouched");
    }
    EXPECT_EQ(testsupport::readFile(dir_ / "outside"), "must survive");
    // Dots inside a name are fine.
    EXPECT_TRUE(cache_.Write("a..b/..c", "ok", 2));
    EXPECT_TRUE(cache_.Exists("a..b/..c"));
}

TEST_F(CacheBucketTest, OpenFailsWhenDirectoryCannotBeMade) {
    testsupport::writeFile(dir_ / "plain", "a file");
    CacheBucket cache((dir_ / "plain/cache").string());
    EXPECT_FALSE(cache.Open(0, 0, 0));
    EXPECT_FALSE(cache.IsOpen());
}

}  // namespace
}  // namespace core::storage
