#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace {

// A test binary run by hand, with another python3 first on the caller's
// path (a version manager's, without the modules the tests import), calls
// the one the build chose, as it does under ctest.
TEST(StandaloneRun, TestsCallTheBuildsPythonWhateverComesFirstOnThePath) {
    testsupport::TempDir dir;
    const std::filesystem::path stranger = dir.path() / "python3";
    testsupport::writeFile(stranger, "#!/bin/sh\necho 'not the build python3' >&2\nexit 3\n");
    std::filesystem::permissions(stranger, std::filesystem::perms::owner_all);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* path = std::getenv("PATH");
    std::string output;
    int status = testsupport::runCommand("env PATH='" + dir.path().string() + ":" + (path ? path : "") + "' '" + self +
                                             "' --gtest_filter=PropertyList.FileWrittenByPlistlibIsReadByUs 2>&1",
                                         &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
