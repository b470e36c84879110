#include "engine/core/storage/Pool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/json/Value.h"
#include "engine/core/storage/CacheBucket.h"
#include "engine/core/storage/DiskBucket.h"
#include "engine/core/storage/MemoryBucket.h"
#include "tests/engine/core/common/FixedDeviceProbe.h"
#include "tests/engine/core/storage/StorageTestSizes.h"
#include "tests/engine/core/supernode/EngineTestLog.h"
#include "tests/support/TestSupport.h"

namespace core::storage {
namespace {

using storagetest::kMiB;
namespace fs = std::filesystem;

class PoolTest : public ::testing::Test {
protected:
    // First, so that it goes after everything that logs.
    supernodetest::QuietEngineLog log_;

    void SetUp() override {
        probe_->memory.totalBytes = 4000 * kMiB;
        probe_->memory.availableBytes = 500 * kMiB;
        probe_->disk.total = probe_->disk.free = probe_->disk.available = 5000 * kMiB;
        config_["core.data.directory"] = dir_.path().string();
    }

    common::InstalledProbe probe_;
    testsupport::TempDir dir_;
    json::Value config_;
    Pool pool_;
};

TEST_F(PoolTest, DiskBucketIsDefaultAndWipedAtStartAndExit) {
    const fs::path buckets = dir_ / "rvn-buckets";
    fs::create_directories(buckets / "old");
    testsupport::writeFile(buckets / "old/stale.block", "left from the last run");
    ASSERT_TRUE(pool_.Initialize(config_));
    EXPECT_FALSE(fs::exists(buckets / "old"));
    EXPECT_EQ(pool_.GetDefaultBucket(), pool_.GetDiskBucket());
    EXPECT_EQ(pool_.GetDiskBucket()->GetDirectory(), buckets.string());
    EXPECT_EQ(pool_.GetMemoryBucket()->GetCapacity(), 60 * kMiB);
    EXPECT_EQ(pool_.GetCacheBucket(), nullptr);

    ASSERT_TRUE(pool_.GetDefaultBucket()->Write("channel://id/1", 0, "piece", 5));
    EXPECT_TRUE(fs::exists(buckets / "channel---id-1.block"));
    EXPECT_TRUE(pool_.Exit());
    EXPECT_FALSE(fs::exists(buckets));
}

TEST_F(PoolTest, SmallDiskLeavesMemoryAsDefault) {
    probe_->disk.available = 100 * kMiB;  // a fifth is not above 30 MiB
    ASSERT_TRUE(pool_.Initialize(config_));
    EXPECT_FALSE(pool_.GetDiskBucket()->IsOpen());
    EXPECT_EQ(pool_.GetDefaultBucket(), pool_.GetMemoryBucket());
    EXPECT_FALSE(fs::exists(dir_ / "rvn-buckets"));
    EXPECT_TRUE(pool_.Exit());
}

TEST_F(PoolTest, NoDataDirectoryMeansMemoryOnly) {
    ASSERT_TRUE(pool_.Initialize(json::Value()));
    EXPECT_EQ(pool_.GetDefaultBucket(), pool_.GetMemoryBucket());
    EXPECT_TRUE(pool_.Exit());
}

TEST_F(PoolTest, MemoryLimitSettingIsInMebibytes) {
    config_["core.storage.maxMemoryDataSize"] = "80";
    ASSERT_TRUE(pool_.Initialize(config_));
    EXPECT_EQ(pool_.GetMemoryBucket()->GetCapacity(), 80 * kMiB);
    pool_.Exit();
}

TEST_F(PoolTest, CacheBucketFromSettings) {
    config_["core.data.cacheEnabled"] = true;
    config_["core.data.cacheDataCapacity"] = 10;
    config_["core.data.cacheMaxItemCount"] = "7";
    config_["core.data.cacheMaxReserveTime"] = 0;
    ASSERT_TRUE(pool_.Initialize(config_));
    const std::shared_ptr<CacheBucket> cache = pool_.GetCacheBucket();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetDirectory(), (dir_ / "rvn-dcaches").string());
    EXPECT_EQ(cache->GetCapacity(), 10 * static_cast<int64_t>(kMiB));
    EXPECT_EQ(cache->GetMaxCount(), 7);
    EXPECT_EQ(cache->GetMaxSeconds(), CacheBucket::kDefaultMaxSeconds);
    ASSERT_TRUE(cache->Write("seg.ts", "bytes", 5));
    pool_.Exit();
    EXPECT_TRUE(fs::exists(dir_ / "rvn-dcaches/seg.ts"));  // the cache outlives the run
}

TEST_F(PoolTest, CacheDirectorySettingIsTrimmed) {
    config_["core.data.cacheEnabled"] = "1";
    config_["core.data.cacheDirectory"] = "  " + (dir_ / "own-cache").string() + " ";
    ASSERT_TRUE(pool_.Initialize(config_));
    ASSERT_NE(pool_.GetCacheBucket(), nullptr);
    EXPECT_EQ(pool_.GetCacheBucket()->GetDirectory(), (dir_ / "own-cache").string());
    pool_.Exit();
}

TEST_F(PoolTest, CacheWithNoDirectoryAtAllIsLeftOut) {
    json::Value config;
    config["core.data.cacheEnabled"] = true;
    ASSERT_TRUE(pool_.Initialize(config));
    EXPECT_EQ(pool_.GetCacheBucket(), nullptr);
    EXPECT_FALSE(fs::exists("/rvn-dcaches"));
    pool_.Exit();
}

}  // namespace
}  // namespace core::storage
