#include "engine/core/common/Process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace core::common {
namespace {

TEST(ProcessTest, ErrorCodesAndTexts) {
    SetLastErrorCode(ENOENT);
    EXPECT_EQ(GetLastErrorCode(), ENOENT);
    EXPECT_EQ(GetErrorText(-1), "No such file or directory");
    EXPECT_EQ(GetErrorText(EEXIST), "File exists");
}

TEST(ProcessTest, EnvironmentVariables) {
    setenv("RVN_TEST_VARIABLE", "value=1", 1);
    std::string value = "unchanged";
    EXPECT_TRUE(GetEnvironmentVariable("RVN_TEST_VARIABLE", value));
    EXPECT_EQ(value, "value=1");
    unsetenv("RVN_TEST_VARIABLE");
    value = "unchanged";
    EXPECT_FALSE(GetEnvironmentVariable("RVN_TEST_VARIABLE", value));
    EXPECT_EQ(value, "unchanged");
}

TEST(ProcessTest, ProcessAndThreadIdentifiers) {
    EXPECT_EQ(GetProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(GetThreadId(), GetProcessId());  // the main thread
    uint32_t other = 0;
    std::thread([&] { other = GetThreadId(); }).join();
    EXPECT_NE(other, GetThreadId());
    EXPECT_NE(other, 0u);
}

TEST(ProcessTest, ExitProcessEndsWithTheStatus) { EXPECT_EXIT(ExitProcess(3), ::testing::ExitedWithCode(3), ""); }

}  // namespace
}  // namespace core::common
