#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include <boost/system/system_error.hpp>

#include "private_io.h"
#include "tests/rtmfp/RtmfpTestSupport.h"

namespace {

using rtmfplib::impl::private_io;

TEST(PrivateIo, AFailingCompletionIsLoggedAndThePollGoesOn) {
    rtmfptest::LogRecorder log;
    private_io io;
    std::vector<int> ran;
    int commits = 0;
    io.add_commit([&] { return static_cast<std::uint32_t>(++commits); });
    io.post([] { throw std::out_of_range("bad index"); });
    io.post([&] { ran.push_back(2); });
    std::int32_t error = 0;
    EXPECT_EQ(io.poll(error), 2u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(log.containing("Catch unexpected error in poll, reason: bad index").size(), 1u);
}

TEST(PrivateIo, AFailingCommitDoesNotStopTheOthers) {
    rtmfptest::LogRecorder log;
    private_io io;
    int later = 0;
    io.add_commit([]() -> std::uint32_t { throw std::runtime_error("commit failed"); });
    io.add_commit([&] { return static_cast<std::uint32_t>(++later); });
    io.post([] {});
    std::int32_t error = 0;
    EXPECT_EQ(io.poll(error), 1u);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(log.containing("commit failed").size(), 1u);
}

TEST(PrivateIo, ASystemErrorIsReportedThroughTheErrorCode) {
    rtmfptest::LogRecorder log;
    private_io io;
    io.post([] {
        throw boost::system::system_error(boost::system::error_code(EBADF, boost::system::system_category()), "cancel");
    });
    std::int32_t error = 0;
    EXPECT_EQ(io.poll(error), 0u);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(log.containing("Encounter an system error: ").size(), 1u);
}

// Flushes run at the end of every poll, even one with nothing ready, since
// sends can be gathered outside a poll (at exit); a failing one is contained.
TEST(PrivateIo, APollWithNothingReadyCommitsNothingButFlushes) {
    rtmfptest::LogRecorder log;
    private_io io;
    std::vector<int> order;
    io.add_commit([&] {
        order.push_back(1);
        return 0u;
    });
    io.add_flush([&]() -> std::uint32_t { throw std::runtime_error("flush failed"); });
    io.add_flush([&] {
        order.push_back(2);
        return 0u;
    });
    std::int32_t error = 0;
    EXPECT_EQ(io.poll(error), 0u);
    EXPECT_EQ(order, (std::vector<int>{2}));
    io.post([] {});
    EXPECT_EQ(io.poll(error), 1u);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(log.containing("flush failed").size(), 2u);
}

}  // namespace
