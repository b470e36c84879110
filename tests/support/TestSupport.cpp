#include "tests/support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

#include "platform/foundation/RunLoop.h"

namespace testsupport {

TempDir::TempDir() {
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("wn-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool runMainUntil(const std::function<bool()>& done, double timeout) {
    return foundation::RunLoop::main().runUntil(done, timeout);
}

int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    std::string collected;
    size_t count;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) collected.append(buffer.data(), count);
    int status = pclose(pipe);
    if (output) *output = collected;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::filesystem::path sourceDir() {
    if (const char* dir = std::getenv("WN_SOURCE_DIR")) return dir;
    return WN_SOURCE_DIR_DEFAULT;
}

std::filesystem::path buildDir() {
    if (const char* dir = std::getenv("WN_BUILD_DIR")) return dir;
    return WN_BUILD_DIR_DEFAULT;
}

std::string withStaleTail(const std::string& text, const std::string& tail) {
    std::string buffer = text + '\0' + tail;
    buffer.resize(text.size());  // shortening keeps the bytes beyond the end
    return buffer;
}

}  // namespace testsupport
