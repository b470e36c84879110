#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ui/Bitmap.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageCache.h"

namespace ui {
namespace {

// A decoded picture of width x 1 pixels: 4 x width bytes.
std::shared_ptr<Image> picture(int width) { return Image::fromBitmap(Bitmap(width, 1)); }

TEST(ImageCache, KeepsDecodedBytesWithinTheLimitDroppingTheLeastRecentlyUsed) {
    ImageCache cache;
    cache.setMaxCacheSize(300);
    cache.storeImage("a", picture(25));  // 100 bytes each
    cache.storeImage("b", picture(25));
    cache.storeImage("c", picture(25));
    EXPECT_EQ(cache.totalCost(), 300u);
    ASSERT_TRUE(cache.imageForKey("a"));  // a is now the most recent
    cache.storeImage("d", picture(25));
    EXPECT_FALSE(cache.imageForKey("b"));
    for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(cache.imageForKey(kept)) << kept;

    cache.storeImage("c", picture(50));  // replacing counts the new size only
    EXPECT_EQ(cache.totalCost(), 300u);
    EXPECT_EQ(cache.count(), 2u);
    cache.storeImage("huge", picture(100));  // more than the whole limit: not kept, nothing lost
    EXPECT_FALSE(cache.imageForKey("huge"));
    EXPECT_EQ(cache.count(), 2u);

    cache.setMaxCacheSize(200);  // lowering the limit trims at once
    EXPECT_LE(cache.totalCost(), 200u);
    EXPECT_TRUE(cache.imageForKey("c"));
    cache.setMaxCacheSize(0);  // no limit
    for (int i = 0; i < 50; ++i) cache.storeImage(std::to_string(i), picture(25));
    EXPECT_EQ(cache.count(), 51u);
    cache.clear();
    EXPECT_EQ(cache.totalCost(), 0u);
}

TEST(ImageCache, StaysConsistentWhenUsedFromManyThreads) {
    ImageCache cache;
    cache.setMaxCacheSize(4000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&cache, t] {
            for (int i = 0; i < 500; ++i) {
                std::string key = std::to_string((i * 7 + t) % 60);
                if (i % 3 == 0)
                    cache.imageForKey(key);
                else
                    cache.storeImage(key, picture(10 + i % 20));
                if (i % 97 == 0) cache.removeImage(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_LE(cache.totalCost(), 4000u);
    uint64_t held = 0;
    for (int k = 0; k < 60; ++k) {
        if (auto image = cache.imageForKey(std::to_string(k))) held += image->cost();
    }
    EXPECT_EQ(held, cache.totalCost());
}

}  // namespace
}  // namespace ui
