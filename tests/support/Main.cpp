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

// The tests call "python3" (second readers, stand-in servers) by name. A
// binary run on its own, outside ctest, would get whatever python3 comes
// first on the caller's path, which may lack the modules they import: the
// one the build chose comes first either way.
void putTestPythonFirst() {
    std::string path = WN_TEST_PYTHON_DIR;
    if (const char* inherited = std::getenv("PATH"); inherited && *inherited) path += std::string(":") + inherited;
    setenv("PATH", path.c_str(), 1);
}

}  // namespace

// Every test binary keeps its sandbox (WN_HOME) in a fresh temp folder so
// tests never touch the user's data or each other's.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    home = new testsupport::TempDir;
    std::atexit(removeHome);
    setenv("WN_HOME", home->path().c_str(), 1);
    putTestPythonFirst();
    return RUN_ALL_TESTS();
}
