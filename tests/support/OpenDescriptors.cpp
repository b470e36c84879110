#include "tests/support/OpenDescriptors.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace testsupport {

size_t openDescriptorsStartingWith(std::string_view prefix) {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && std::string_view(target).substr(0, prefix.size()) == prefix) ++count;
    }
    return count;
}

}  // namespace testsupport
