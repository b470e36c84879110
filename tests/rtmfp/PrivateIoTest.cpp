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

TEST(PrivateIo, APollWithNothingReadyCommitsNothing) {
    private_io io;
    int commits = 0;
    io.add_commit([&] { return static_cast<std::uint32_t>(++commits); });
    std::int32_t error = 0;
    EXPECT_EQ(io.poll(error), 0u);
    EXPECT_EQ(commits, 0);
}

}  // namespace
