#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

testsupport::TempDir* home = nullptr;

// Registered before any process-wide singleton exists, so it runs after they
// are all destroyed: a store or logger that flushes on exit still finds its
// folder.
void removeHome() {
    delete home;
    home = nullptr;
}

}  // namespace

// Every test binary keeps its sandbox (WN_HOME) in a fresh temp folder so
// tests never touch the user's data or each other's.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    home = new testsupport::TempDir;
    std::atexit(removeHome);
    setenv("WN_HOME", home->path().c_str(), 1);
    return RUN_ALL_TESTS();
}
