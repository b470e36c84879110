#include <gtest/gtest.h>

#include <cstdint>

#include "hello_answer_cap.h"

namespace {

using rtmfplib::endpoint;
using rtmfplib::impl::hello_answer_cap;

constexpr std::int64_t second_ns = 1000000000;

endpoint address(std::uint32_t ipv4, std::uint16_t port = 5000) {
    endpoint ep;
    ep.set_ipv4(ipv4);
    ep.port = port;
    return ep;
}

int admitted(hello_answer_cap& cap, const endpoint& to, int tries, std::int64_t now_ns) {
    int answered = 0;
    for (int i = 0; i < tries; ++i) answered += cap.admit(to, now_ns) ? 1 : 0;
    return answered;
}

TEST(HelloAnswerCap, AnswersAnAddressUpToTheCapEachSecondWhateverItsPort) {
    hello_answer_cap cap;
    const std::int64_t start = 7 * second_ns;
    int answered = 0;
    for (std::uint16_t port = 1; port <= 1000; ++port) answered += cap.admit(address(0x7F000002, port), start) ? 1 : 0;
    EXPECT_EQ(answered, static_cast<int>(hello_answer_cap::answers_per_second));
    // Another address is answered meanwhile.
    EXPECT_TRUE(cap.admit(address(0x7F000001), start + 1));
    EXPECT_FALSE(cap.admit(address(0x7F000002), start + second_ns - 1));
    EXPECT_EQ(admitted(cap, address(0x7F000002), 100, start + second_ns),
              static_cast<int>(hello_answer_cap::answers_per_second));
}

TEST(HelloAnswerCap, KeepsABoundedTableAndRefusesNewAddressesWhileItIsFull) {
    hello_answer_cap cap;
    for (std::uint32_t i = 0; i < hello_answer_cap::most_addresses; ++i)
        ASSERT_TRUE(cap.admit(address(0x0A000000 + i), 0));
    EXPECT_FALSE(cap.admit(address(0x0B000000), 0));
    EXPECT_TRUE(cap.admit(address(0x0A000000), 0)) << "an address in the table keeps its own count";
    EXPECT_TRUE(cap.admit(address(0x0B000000), second_ns)) << "the table starts anew each second";
}

}  // namespace
