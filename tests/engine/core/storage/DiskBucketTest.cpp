#include "engine/core/storage/DiskBucket.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/storage/StorageTestSizes.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/TestSupport.h"

namespace core::storage {
namespace {

using storagetest::kMiB;

class DiskBucketTest : public ::testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void SetUp() override {
        probe_->disk.total = probe_->disk.free = probe_->disk.available = 10000 * kMiB;
        ASSERT_TRUE(bucket_.Open());
    }

    bool WriteText(const std::string& key, uint64_t offset, const std::string& text) {
        probe_->Advance(1000);
        return bucket_.Write(key, offset, text.data(), text.size());
    }

    common::InstalledProbe probe_;
    testsupport::TempDir dir_;
    std::string directory_ = (dir_ / "blocks/nested").string();
    DiskBucket bucket_{directory_};
};

TEST_F(DiskBucketTest, OpenSizesFromFreeDiskAndCreatesDirectory) {
    EXPECT_TRUE(std::filesystem::is_directory(directory_));
    EXPECT_EQ(bucket_.GetCapacity(), 1000 * kMiB);
    EXPECT_EQ(bucket_.GetMaxCapacity(), 2000 * kMiB);
    EXPECT_EQ(bucket_.GetMaxBlockCount(), 200u);
}

TEST_F(DiskBucketTest, BlockFileNameReplacesIllegalCharacters) {
    ASSERT_TRUE(WriteText("channel://abc/12", 0, "x"));
    EXPECT_EQ(bucket_.GetBlockPath("channel://abc/12"), directory_ + "/channel---abc-12.block");
    EXPECT_TRUE(std::filesystem::exists(directory_ + "/channel---abc-12.block"));
}

TEST_F(DiskBucketTest, PiecesOutOfOrderReadBackEqualFromBucketAndFile) {
    std::mt19937 random(11);
    const size_t pieceSize = 16384;
    std::string expected(40 * pieceSize, '\0');
    for (char& byte : expected) byte = static_cast<char>(random());
    ASSERT_TRUE(bucket_.Reserve("seg", expected.size()));
    std::vector<size_t> order(expected.size() / pieceSize);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), random);
    for (size_t piece : order) {
        const size_t offset = piece * pieceSize;
        ASSERT_TRUE(bucket_.Write("seg", offset, expected.data() + offset, pieceSize));
    }
    std::string read;
    EXPECT_EQ(bucket_.ReadString("seg", 0, read), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(testsupport::readFile(bucket_.GetBlockPath("seg")), expected);
    EXPECT_EQ(bucket_.GetUsedSize(), expected.size());
}

TEST_F(DiskBucketTest, WriteBeyondEndGrowsSparseBlock) {
    ASSERT_TRUE(WriteText("k", 1000, "abcdefghij"));
    EXPECT_EQ(bucket_.Read("k", 0, nullptr, 0), 1010);
    EXPECT_EQ(bucket_.Read("k", 2000, nullptr, 0), 0);
    EXPECT_EQ(bucket_.Read("missing", 0, nullptr, 0), -1);
    std::string data;
    ASSERT_EQ(bucket_.ReadString("k", 996, data), 14);
    EXPECT_EQ(data, std::string(4, '\0') + "abcdefghij");
    ASSERT_TRUE(bucket_.Reserve("k", 100));
    EXPECT_EQ(bucket_.GetUsedSize(), 1010u);
}

// A slice leaves from the block's file while its pieces still arrive: the
// descriptor handed out sees each write at once, reads through the bucket
// in between see the latest bytes, and an answer in flight keeps its bytes
// when the block is dropped under it.
TEST_F(DiskBucketTest, HandedOutFileSeesEveryWriteAtOnce) {
    ASSERT_TRUE(bucket_.Reserve("seg", 12));
    const int fd = bucket_.OpenBlockFile("seg");
    ASSERT_GE(fd, 0);
    const auto readFd = [fd](off_t offset, size_t length) {
        std::string out(length, '\0');
        const ssize_t got = pread(fd, out.data(), length, offset);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return out;
    };
    const std::pair<uint64_t, std::string> pieces[] = {{4, "bbbb"}, {0, "aaaa"}, {8, "cccc"}, {4, "BBBB"}};
    std::string data;
    for (const auto& [offset, text] : pieces) {
        ASSERT_TRUE(WriteText("seg", offset, text));
        EXPECT_EQ(text, readFd(static_cast<off_t>(offset), text.size())) << offset;
        data.clear();
        ASSERT_GE(bucket_.ReadString("seg", offset, data), 4);
        EXPECT_EQ(text, data.substr(0, 4)) << offset;
    }
    EXPECT_EQ("aaaaBBBBcccc", readFd(0, 12));
    ASSERT_TRUE(bucket_.Remove("seg"));
    EXPECT_EQ("aaaaBBBBcccc", readFd(0, 12));
    close(fd);
    EXPECT_EQ(-1, bucket_.OpenBlockFile("seg"));
}

TEST_F(DiskBucketTest, The201stKeyEvictsTheOldestWrittenBlock) {
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(WriteText("key" + std::to_string(i), 0, "x"));
    ASSERT_TRUE(WriteText("key0", 0, "y"));  // key1 is now the oldest
    ASSERT_TRUE(WriteText("key200", 0, "z"));
    EXPECT_EQ(bucket_.GetBlockCount(), 200u);
    EXPECT_FALSE(bucket_.Exists("key1"));
    EXPECT_FALSE(std::filesystem::exists(bucket_.GetBlockPath("key1")));
    EXPECT_TRUE(bucket_.Exists("key0"));
    EXPECT_TRUE(bucket_.Exists("key200"));
}

TEST_F(DiskBucketTest, FullBucketEvictsOldestWrittenFirst) {
    probe_->disk.available = 0;  // the 30 MiB floor
    DiskBucket bucket((dir_ / "small").string());
    ASSERT_TRUE(bucket.Open());
    ASSERT_EQ(bucket.GetCapacity(), 30 * kMiB);
    const std::string piece(12 * kMiB, 'p');
    for (const char* key : {"a", "b", "c"}) {
        probe_->Advance(1000);
        ASSERT_TRUE(bucket.Write(key, 0, piece.data(), piece.size()));
    }
    EXPECT_FALSE(bucket.Exists("a"));
    EXPECT_TRUE(bucket.Exists("b"));
    EXPECT_TRUE(bucket.Exists("c"));
    EXPECT_EQ(bucket.GetUsedSize(), 24 * kMiB);
}

TEST_F(DiskBucketTest, UrgentFlagAndRemove) {
    ASSERT_TRUE(WriteText("k", 0, "data"));
    EXPECT_FALSE(bucket_.SetUrgent("missing", true));
    EXPECT_TRUE(bucket_.SetUrgent("k", true));
    EXPECT_TRUE(bucket_.IsUrgent("k"));
    EXPECT_TRUE(bucket_.Remove("k"));
    EXPECT_FALSE(bucket_.Remove("k"));
    EXPECT_FALSE(std::filesystem::exists(bucket_.GetBlockPath("k")));
    EXPECT_EQ(bucket_.GetUsedSize(), 0u);
}

TEST_F(DiskBucketTest, CloseDeletesTheDirectoryForGood) {
    ASSERT_TRUE(WriteText("k", 0, "data"));
    EXPECT_TRUE(bucket_.Close());
    EXPECT_FALSE(std::filesystem::exists(directory_));
    EXPECT_FALSE(bucket_.Exists("k"));
    EXPECT_TRUE(bucket_.Open());  // nothing to open any more
    EXPECT_FALSE(bucket_.IsOpen());
    EXPECT_FALSE(WriteText("k", 0, "data"));
}

TEST_F(DiskBucketTest, EmptyDirectoryLeavesBucketClosed) {
    DiskBucket bucket("");
    EXPECT_TRUE(bucket.Open());
    EXPECT_FALSE(bucket.IsOpen());
    EXPECT_FALSE(bucket.Write("k", 0, "x", 1));
    EXPECT_FALSE(bucket.Reserve("k", 1));
    EXPECT_EQ(bucket.GetBlockCount(), 0u);
}

TEST_F(DiskBucketTest, UncreatableDirectoryFailsOpen) {
    testsupport::writeFile(dir_ / "plain", "a file");
    DiskBucket bucket((dir_ / "plain/blocks").string());
    EXPECT_FALSE(bucket.Open());
}

}  // namespace
}  // namespace core::storage
