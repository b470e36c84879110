#include "engine/core/storage/BlockReleaser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace core::storage {
namespace {

std::vector<int> OpenPipeEnds(size_t count) {
    std::vector<int> ends;
    while (ends.size() < count) {
        int pair[2];
        if (pipe(pair) != 0) break;
        ends.push_back(pair[0]);
        ends.push_back(pair[1]);
    }
    return ends;
}

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

}  // namespace

// Every descriptor handed over ends closed, those beyond what may wait
// included, and those still waiting when the releaser goes.
TEST(BlockReleaserTest, ClosesEveryDescriptorHandedOver) {
    const std::vector<int> ends = OpenPipeEnds(2 * (BlockReleaser::kMaxWaiting + 20));
    ASSERT_EQ(ends.size(), 2 * (BlockReleaser::kMaxWaiting + 20));
    {
        BlockReleaser releaser;
        releaser.Release(-1);
        for (size_t i = 0; i < ends.size() / 2; ++i) releaser.Release(ends[i]);
        ASSERT_TRUE(releaser.WaitIdle(std::chrono::seconds(20)));
        for (size_t i = 0; i < ends.size() / 2; ++i) EXPECT_FALSE(IsOpen(ends[i])) << i;
        for (size_t i = ends.size() / 2; i < ends.size(); ++i) {
            ASSERT_TRUE(IsOpen(ends[i])) << i;
            releaser.Release(ends[i]);
        }
    }
    for (size_t i = ends.size() / 2; i < ends.size(); ++i) EXPECT_FALSE(IsOpen(ends[i])) << i;
}

}  // namespace core::storage
