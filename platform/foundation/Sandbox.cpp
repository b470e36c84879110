#include "platform/foundation/Sandbox.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace foundation {
namespace {

std::filesystem::path userHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

std::filesystem::path ensured(std::filesystem::path path) {
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

}  // namespace

std::filesystem::path Sandbox::homeDirectory() {
    if (const char* root = std::getenv("WN_HOME"); root && *root) return ensured(root);
    return ensured(userHome() / ".korvanta");
}

std::filesystem::path Sandbox::documentsDirectory() { return ensured(homeDirectory() / "Documents"); }
std::filesystem::path Sandbox::libraryDirectory() { return ensured(homeDirectory() / "Library"); }
std::filesystem::path Sandbox::cachesDirectory() { return ensured(homeDirectory() / "Library" / "Caches"); }
std::filesystem::path Sandbox::preferencesDirectory() { return ensured(homeDirectory() / "Library" / "Preferences"); }
std::filesystem::path Sandbox::temporaryDirectory() { return ensured(homeDirectory() / "tmp"); }

}  // namespace foundation
