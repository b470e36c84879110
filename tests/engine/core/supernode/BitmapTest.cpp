#include <gtest/gtest.h>

#include "engine/core/supernode/Bitmap.h"

using core::supernode::Bitmap;

TEST(BitmapTest, SetReportsPreviousBitAndFoldsIds) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.Test(5));
    EXPECT_FALSE(bitmap.Set(5));
    EXPECT_TRUE(bitmap.Set(5));
    EXPECT_TRUE(bitmap.Test(5));
    EXPECT_TRUE(bitmap.Test(80005));  // ids 80000 apart share a bit
    EXPECT_FALSE(bitmap.Test(4));
    EXPECT_FALSE(bitmap.Test(6));
    EXPECT_EQ(1u, bitmap.bits.size());
    EXPECT_EQ('\x20', bitmap.bits[0]);
}

TEST(BitmapTest, GrowsToTheByteOfTheHighestBitOnly) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.Set(Bitmap::kBitCount - 1));
    EXPECT_EQ(10000u, bitmap.bits.size());
    EXPECT_TRUE(bitmap.Test(2 * Bitmap::kBitCount - 1));
    EXPECT_FALSE(bitmap.Test(1 << 30));  // reads past the end as zero
    bitmap.Set(8);
    EXPECT_EQ(10000u, bitmap.bits.size());
}

TEST(BitmapTest, NegativeIdsAddressNothing) {
    Bitmap bitmap;
    EXPECT_FALSE(bitmap.Set(-3));
    EXPECT_TRUE(bitmap.bits.empty());
    EXPECT_FALSE(bitmap.Test(-3));
    bitmap.Set(79997);
    EXPECT_FALSE(bitmap.Test(-3));
}

TEST(BitmapTest, ResetKeepsOrDropsTheLength) {
    Bitmap bitmap;
    for (int64_t id : {0, 9, 100}) bitmap.Set(id);
    const size_t length = bitmap.bits.size();
    bitmap.Reset(true);
    EXPECT_EQ(length, bitmap.bits.size());
    EXPECT_EQ(std::string(length, '\0'), bitmap.bits);
    bitmap.Reset(false);
    EXPECT_TRUE(bitmap.bits.empty());
}
