#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "engine/core/rtl/RTPPortResourcePool.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

namespace {

using core::entrance::rtl::RTPPortResourcePool;

class RTPPortResourcePoolTest : public ::testing::Test {
protected:
    // A binder that refuses the listed RTP ports and records every try.
    RTPPortResourcePool::PairBinder Refusing(std::set<uint16_t> busy) {
        return [this, busy](uint16_t port) {
            tried.push_back(port);
            return busy.count(port) == 0;
        };
    }

    supernodetest::QuietEngineLog log;
    RTPPortResourcePool pool;
    std::vector<uint16_t> tried;
};

TEST_F(RTPPortResourcePoolTest, PairsStartAboveTheOddFirstPortAndStepOverTakenAndBusyOnes) {
    EXPECT_EQ(pool.Assign(Refusing({})), 52686);
    EXPECT_EQ(pool.Assign(Refusing({})), 52688);
    EXPECT_EQ(pool.Assign(Refusing({52690, 52692})), 52694);
    for (uint32_t port : {52686u, 52687u, 52688u, 52689u, 52694u, 52695u}) EXPECT_TRUE(pool.IsTaken(port)) << port;
    EXPECT_FALSE(pool.IsTaken(52690));
    EXPECT_EQ(pool.TakenCount(), 6u);
    // Only even ports are offered as RTP ports.
    for (uint16_t port : tried) EXPECT_EQ(port % 2, 0) << port;
}

TEST_F(RTPPortResourcePoolTest, TheSearchRunsToTheTopPairThenWrapsOnceAndFailsWhenAllAreTaken) {
    std::set<uint16_t> belowTop;
    for (uint32_t port = RTPPortResourcePool::kLowestPort; port < 59998; port += 2) belowTop.insert(port);
    EXPECT_EQ(pool.Assign(Refusing(belowTop)), 59998);
    EXPECT_TRUE(pool.IsTaken(59999));

    tried.clear();
    EXPECT_EQ(pool.Assign(Refusing({})), 50000) << "wraps to the bottom of the range";

    // Every other pair refused: one full round, each pair tried once.
    tried.clear();
    std::set<uint16_t> all;
    for (uint32_t port = RTPPortResourcePool::kLowestPort; port < RTPPortResourcePool::kEndPort; port += 2)
        all.insert(port);
    EXPECT_EQ(pool.Assign(Refusing(all)), 0);
    EXPECT_EQ(tried.size(), 5000u - 2u);
    EXPECT_EQ(std::set<uint16_t>(tried.begin(), tried.end()).size(), tried.size());
    EXPECT_EQ(*std::max_element(tried.begin(), tried.end()), 59996);
}

TEST_F(RTPPortResourcePoolTest, NoPortIsHandedOutTwiceAndReleasedPairsComeBack) {
    std::mt19937 random(7);
    std::vector<uint16_t> held;
    std::set<uint16_t> holding;
    for (int step = 0; step < 14000; ++step) {
        if (!held.empty() && random() % 4 == 0) {
            const size_t which = random() % held.size();
            pool.Release(held[which], held[which] + 1u);
            holding.erase(held[which]);
            held.erase(held.begin() + static_cast<long>(which));
            continue;
        }
        const uint16_t port = pool.Assign(Refusing({}));
        if (held.size() == 5000) {
            ASSERT_EQ(port, 0) << "every pair is taken";
            continue;
        }
        ASSERT_NE(port, 0);
        ASSERT_TRUE(holding.insert(port).second) << "pair " << port << " handed out twice";
        held.push_back(port);
    }
    EXPECT_EQ(pool.TakenCount(), 2 * held.size());
    for (uint16_t port : held) pool.Release(port, port + 1u);
    EXPECT_EQ(pool.TakenCount(), 0u);
    // Ports outside the range are not the pool's.
    pool.Release(1000, 60000);
    EXPECT_EQ(pool.TakenCount(), 0u);
}

}  // namespace
