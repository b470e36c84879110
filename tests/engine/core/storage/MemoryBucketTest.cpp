#include "engine/core/storage/MemoryBucket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/storage/StorageTestSizes.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/OpenDescriptors.h"

namespace core::storage {
namespace {

using storagetest::kMiB;

class MemoryBucketTest : public ::testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void SetUp() override {
        probe_->memory.totalBytes = 2000 * kMiB;
        probe_->memory.availableBytes = 500 * kMiB;
        ASSERT_TRUE(bucket_.Open());
    }

    bool WriteText(const std::string& key, uint64_t offset, const std::string& text) {
        probe_->Advance(1000);  // every write gets its own time
        return bucket_.Write(key, offset, text.data(), text.size());
    }

    // The process's open memory-block files.
    static size_t OpenBlockFiles() { return testsupport::openDescriptorsStartingWith("/memfd:memory-block"); }

    common::InstalledProbe probe_;
    MemoryBucket bucket_;
};

struct CapacityCase {
    uint64_t available;
    uint64_t requested;
    uint64_t capacity;
    uint64_t maximum;
    uint64_t afterRequest;
};

TEST_F(MemoryBucketTest, CapacityFollowsAvailableMemory) {
    const CapacityCase cases[] = {
        {500 * kMiB, 80 * kMiB, 60 * kMiB, 100 * kMiB, 80 * kMiB},
        {500 * kMiB, 200 * kMiB, 60 * kMiB, 100 * kMiB, 100 * kMiB},
        {100 * kMiB, 10 * kMiB, 30 * kMiB, 30 * kMiB, 30 * kMiB},
        {250 * kMiB, 40 * kMiB, 50 * kMiB, 50 * kMiB, 40 * kMiB},
    };
    for (const CapacityCase& c : cases) {
        probe_->memory.availableBytes = c.available;
        MemoryBucket bucket;
        ASSERT_TRUE(bucket.Open());
        EXPECT_EQ(bucket.GetCapacity(), c.capacity) << c.available;
        EXPECT_EQ(bucket.GetMaxCapacity(), c.maximum) << c.available;
        EXPECT_EQ(bucket.SetCapacity(c.requested), c.capacity);
        EXPECT_EQ(bucket.GetCapacity(), c.afterRequest) << c.available;
    }
}

TEST_F(MemoryBucketTest, FailedMemoryQueryFallsBackToFloor) {
    probe_->readable = false;
    MemoryBucket bucket;
    EXPECT_TRUE(bucket.Open());
    EXPECT_EQ(bucket.GetCapacity(), Bucket::kMinimumCapacity);
}

TEST_F(MemoryBucketTest, RandomPiecesReadBackEqual) {
    std::mt19937 random(7);
    std::string expected(300000, '\0');
    for (char& byte : expected) byte = static_cast<char>(random());
    // Pieces arrive out of order and overlapping.
    for (int i = 0; i < 200; ++i) {
        const uint64_t offset = random() % expected.size();
        const uint64_t length = std::min<uint64_t>(random() % 5000, expected.size() - offset);
        ASSERT_TRUE(bucket_.Write("k", offset, expected.data() + offset, length));
    }
    ASSERT_TRUE(bucket_.Write("k", 0, expected.data(), expected.size()));
    std::string read;
    EXPECT_EQ(bucket_.ReadString("k", 0, read), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(read, expected);
    EXPECT_EQ(bucket_.GetUsedSize(), expected.size());
}

TEST_F(MemoryBucketTest, ReadsReportAvailableBytes) {
    ASSERT_TRUE(WriteText("k", 0, std::string(100, 'x')));
    EXPECT_EQ(bucket_.Read("k", 10, nullptr, 0), 90);
    EXPECT_EQ(bucket_.Read("k", 150, nullptr, 0), 0);
    EXPECT_EQ(bucket_.Read("missing", 0, nullptr, 0), -1);
    char buffer[50];
    EXPECT_EQ(bucket_.Read("k", 80, buffer, sizeof(buffer)), 20);
    std::string tail;
    ASSERT_TRUE(WriteText("ten", 0, "0123456789"));
    EXPECT_EQ(bucket_.ReadString("ten", 4, tail), 6);
    EXPECT_EQ(tail, "456789");
    EXPECT_EQ(bucket_.ReadString("missing", 0, tail), -1);
}

TEST_F(MemoryBucketTest, WriteAtOffsetZeroFillsAndCountsGrowth) {
    ASSERT_TRUE(WriteText("k", 1000, "abcdefghij"));
    std::string data;
    ASSERT_EQ(bucket_.ReadString("k", 0, data), 1010);
    EXPECT_EQ(data.substr(0, 1000), std::string(1000, '\0'));
    EXPECT_EQ(data.substr(1000), "abcdefghij");
    EXPECT_EQ(bucket_.GetUsedSize(), 1010u);
}

// A run goes in as its parts would one after another, however many parts
// it has (more than one system call takes) and empty ones among them.
TEST_F(MemoryBucketTest, RunOfPartsLandsAsEachPartWould) {
    std::mt19937 random(11);
    std::vector<std::string> texts;
    std::string joined;
    for (int i = 0; i < 2500; ++i) {
        const size_t size = i % 7 == 0 ? 0 : random() % 300;
        std::string text(size, '\0');
        for (char& ch : text) ch = static_cast<char>('a' + random() % 26);
        joined += text;
        texts.push_back(std::move(text));
    }
    const std::vector<std::string_view> parts(texts.begin(), texts.end());
    ASSERT_TRUE(WriteText("k", 0, "head"));
    ASSERT_TRUE(bucket_.WriteRun("k", 9, parts));
    std::string data;
    ASSERT_EQ(bucket_.ReadString("k", 0, data), static_cast<int64_t>(9 + joined.size()));
    EXPECT_EQ(data.substr(0, 9), std::string("head\0\0\0\0\0", 9));
    EXPECT_TRUE(data.substr(9) == joined);
    EXPECT_EQ(bucket_.GetUsedSize(), 9 + joined.size());
    EXPECT_TRUE(bucket_.WriteRun("k", 0, {}));
    EXPECT_EQ(bucket_.GetUsedSize(), 9 + joined.size());
}

// A descriptor of the block sees what was written, and writes after it.
TEST_F(MemoryBucketTest, BlockFileHoldsTheBlockBytes) {
    EXPECT_EQ(bucket_.OpenBlockFile("missing"), -1);
    ASSERT_TRUE(bucket_.Reserve("k", 12));
    ASSERT_TRUE(WriteText("k", 2, "abc"));
    const int fd = bucket_.OpenBlockFile("k");
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteText("k", 8, "wxyz"));
    char read[16] = {};
    EXPECT_EQ(pread(fd, read, sizeof(read), 0), 12);
    close(fd);
    EXPECT_EQ(std::string(read, 12), std::string("\0\0abc\0\0\0wxyz", 12));
    EXPECT_EQ(bucket_.GetUsedSize(), 12u);
}

TEST_F(MemoryBucketTest, ReserveGrowsButNeverShrinks) {
    ASSERT_TRUE(bucket_.Reserve("k", 200));
    ASSERT_TRUE(bucket_.Reserve("k", 100));
    EXPECT_EQ(bucket_.Read("k", 0, nullptr, 0), 200);
    EXPECT_EQ(bucket_.GetUsedSize(), 200u);
}

TEST_F(MemoryBucketTest, EvictsOldestWrittenBlocksButNeverTheOneBeingWritten) {
    bucket_.SetCapacity(0);  // the 30 MiB floor
    const std::string piece(9 * kMiB, 'p');
    ASSERT_TRUE(WriteText("a", 0, piece));
    ASSERT_TRUE(WriteText("b", 0, piece));
    ASSERT_TRUE(WriteText("c", 0, piece));
    ASSERT_TRUE(WriteText("a", 0, "rewritten"));  // a is now the newest
    ASSERT_TRUE(WriteText("d", 0, piece));
    EXPECT_FALSE(bucket_.Exists("b"));
    EXPECT_TRUE(bucket_.Exists("a"));
    EXPECT_TRUE(bucket_.Exists("c"));
    EXPECT_TRUE(bucket_.Exists("d"));
    EXPECT_EQ(bucket_.GetUsedSize(), 27 * kMiB);

    // A block larger than the capacity still goes in, alone.
    ASSERT_TRUE(WriteText("huge", 0, std::string(40 * kMiB, 'h')));
    EXPECT_FALSE(bucket_.Exists("a"));
    EXPECT_FALSE(bucket_.Exists("c"));
    EXPECT_FALSE(bucket_.Exists("d"));
    EXPECT_EQ(bucket_.GetUsedSize(), 40 * kMiB);
}

TEST_F(MemoryBucketTest, UrgentFlagRemoveAndClose) {
    ASSERT_TRUE(WriteText("k", 0, "data"));
    EXPECT_FALSE(bucket_.SetUrgent("missing", true));
    EXPECT_TRUE(bucket_.SetUrgent("k", true));
    EXPECT_TRUE(bucket_.IsUrgent("k"));
    EXPECT_FALSE(bucket_.Remove("missing"));
    EXPECT_TRUE(bucket_.Remove("k"));
    EXPECT_FALSE(bucket_.Exists("k"));
    EXPECT_EQ(bucket_.GetUsedSize(), 0u);
    ASSERT_TRUE(WriteText("k", 0, "data"));
    EXPECT_TRUE(bucket_.Close());
    EXPECT_FALSE(bucket_.IsOpen());
    EXPECT_FALSE(bucket_.Exists("k"));
}

// Blocks dropped as a channel closes give their memory back once each, off
// the caller's thread, while the next channel's blocks go in at once: only
// the new blocks' files stay open, and descriptors opened meanwhile are left
// alone.
TEST_F(MemoryBucketTest, DroppedBlocksGiveTheirMemoryBackOnceWhileNewOnesGoIn) {
    const size_t baseline = OpenBlockFiles();
    const std::string keys[] = {"s0", "s1", "s2", "s3", "s4"};
    for (const std::string& key : keys) ASSERT_TRUE(WriteText(key, 0, std::string(kMiB, 'o')));
    EXPECT_EQ(OpenBlockFiles(), baseline + 5);

    for (const std::string& key : keys) ASSERT_TRUE(bucket_.Remove(key));
    int sentinel[2];
    ASSERT_EQ(pipe(sentinel), 0);
    for (const std::string& key : keys) ASSERT_TRUE(WriteText(key, 0, "new " + key));
    ASSERT_TRUE(bucket_.WaitForReleases(std::chrono::seconds(20)));
    EXPECT_EQ(OpenBlockFiles(), baseline + 5);
    EXPECT_NE(fcntl(sentinel[0], F_GETFD), -1);
    EXPECT_NE(fcntl(sentinel[1], F_GETFD), -1);
    for (const std::string& key : keys) {
        std::string data;
        bucket_.ReadString(key, 0, data);
        EXPECT_EQ("new " + key, data);
    }
    EXPECT_EQ(bucket_.GetUsedSize(), 5 * std::string("new s0").size());

    // Eviction and the bucket's close drop blocks the same way.
    bucket_.SetCapacity(0);
    ASSERT_TRUE(WriteText("big", 0, std::string(40 * kMiB, 'b')));
    ASSERT_TRUE(bucket_.WaitForReleases(std::chrono::seconds(20)));
    EXPECT_EQ(OpenBlockFiles(), baseline + 1);
    EXPECT_TRUE(bucket_.Close());
    ASSERT_TRUE(bucket_.WaitForReleases(std::chrono::seconds(20)));
    EXPECT_EQ(OpenBlockFiles(), baseline);
    EXPECT_NE(fcntl(sentinel[0], F_GETFD), -1);
    close(sentinel[0]);
    close(sentinel[1]);
}

TEST_F(MemoryBucketTest, WrappingRangeIsRefused) {
    EXPECT_FALSE(bucket_.Write("k", UINT64_MAX - 2, "abcd", 4));
    EXPECT_FALSE(bucket_.Exists("k"));
}

}  // namespace
}  // namespace core::storage
