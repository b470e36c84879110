#include <gtest/gtest.h>

#include <thread>

#include "engine/core/media/Media.h"
#include "engine/core/media/MediaPayloadBufferPool.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

using logic::base::Media;
using logic::base::MediaPayloadBufferPool;
using logic::base::MediaPayloadBufferPoolMT;

namespace {

class ThreadedMedia : public Media {
public:
    bool isMultiThreaded() const override { return true; }
};

// The pools live for the process once made; each test starts from the free
// list it finds.
class MediaPoolTest : public ::testing::Test {
protected:
    void SetUp() override { MediaPayloadBufferPool::Initialize(); }
    supernodetest::QuietEngineLog log;
};

}  // namespace

TEST_F(MediaPoolTest, ReleasedBuffersComeBackOldestFirstWithTheirCapacity) {
    Media media;
    // Drain what earlier tests left, so the two below are the only free ones.
    std::vector<logic::base::SharedPayloadBuffer> held;
    while (MediaPayloadBufferPool::Instance()->FreeCount() > 0) held.push_back(media.assignPayLoadBuf());
    {
        auto small = media.assignPayLoadBuf();
        auto large = media.assignPayLoadBuf();
        small->resize(10);
        large->resize(1000);
        small.reset();
        large.reset();
    }
    auto first = media.assignPayLoadBuf();
    auto second = media.assignPayLoadBuf();
    EXPECT_EQ(first->size(), 0u);
    EXPECT_EQ(second->size(), 0u);
    EXPECT_GE(first->capacity(), 10u);
    EXPECT_LT(first->capacity(), 1000u);
    EXPECT_GE(second->capacity(), 1000u);
}

// A buffer grown past what the pool keeps (a peer's oversized message) gives
// its storage back on release; the buffer itself is reused.
TEST_F(MediaPoolTest, OversizedBuffersGiveTheirStorageBack) {
    Media media;
    auto* pool = MediaPayloadBufferPool::Instance();
    std::vector<logic::base::SharedPayloadBuffer> held;
    while (pool->FreeCount() > 0) held.push_back(media.assignPayLoadBuf());
    auto huge = media.assignPayLoadBuf();
    huge->resize(MediaPayloadBufferPool::kMaxKeptCapacity + 1);
    auto kept = media.assignPayLoadBuf();
    kept->resize(MediaPayloadBufferPool::kMaxKeptCapacity);
    huge.reset();
    kept.reset();
    EXPECT_EQ(pool->FreeCount(), 2u);
    EXPECT_EQ(pool->FreeCapacity(), MediaPayloadBufferPool::kMaxKeptCapacity);
}

TEST_F(MediaPoolTest, LockedPoolTakesBuffersReleasedOnOtherThreads) {
    ThreadedMedia media;
    const size_t before = MediaPayloadBufferPoolMT::Instance()->FreeCount();
    std::vector<logic::base::SharedPayloadBuffer> taken;
    for (int t = 0; t < 4; ++t) taken.push_back(media.assignPayLoadBuf());
    std::vector<std::thread> threads;
    for (auto& buffer : taken) {
        threads.emplace_back([buffer = std::move(buffer)]() mutable {
            for (int i = 0; i < 1000; ++i) buffer->push_back(static_cast<uint8_t>(i));
            buffer.reset();
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(MediaPayloadBufferPoolMT::Instance()->FreeCount(), std::max<size_t>(before, 4));
}

TEST(MediaTest, LayoutAndLabels) {
    supernodetest::QuietEngineLog log;
    Media media;
    const uint32_t ids[] = {0, 64};
    media.setChannels(2, ids);
    EXPECT_EQ(media.getChannelCount(), 2u);
    EXPECT_EQ(media.getChannelId(1), 64u);
    EXPECT_EQ(media.getChannelId(5), 0u);
    struct {
        uint32_t id;
        const char* label;
    } cases[] = {{0, "video"}, {63, "video"}, {64, "audio"}, {128, "control"}, {200, "unknown"}, {300, "other"}};
    for (const auto& c : cases) EXPECT_STREQ(Media::LabelOf(c.id), c.label);
}
