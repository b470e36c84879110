#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

// Every test binary keeps its sandbox (WN_HOME) in a fresh temp folder so
// tests never touch the user's data or each other's.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testsupport::TempDir home;
    setenv("WN_HOME", home.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
