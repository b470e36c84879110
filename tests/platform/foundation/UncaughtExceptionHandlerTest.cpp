#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/foundation/UncaughtExceptionHandler.h"

namespace {

void report(std::exception_ptr exception) {
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "handler saw: %s\n", error.what());
    }
}

}  // namespace

// The handler sees the exception nothing caught; the process still ends.
TEST(UncaughtExceptionHandlerDeathTest, HandlerSeesTheExceptionAndTheProcessStillEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            foundation::setUncaughtExceptionHandler(report);
            std::thread([] { throw std::runtime_error("nobody caught this"); }).join();
        },
        "handler saw: nobody caught this");
}
