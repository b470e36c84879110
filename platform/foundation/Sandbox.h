#pragma once
#include <filesystem>

namespace foundation {

// The application's private directories, all under one data root: the
// environment variable WN_HOME, else ~/.korvanta. Each accessor creates its
// directory when missing.
class Sandbox {
public:
    static std::filesystem::path homeDirectory();
    static std::filesystem::path documentsDirectory();    // Documents
    static std::filesystem::path libraryDirectory();      // Library
    static std::filesystem::path cachesDirectory();       // Library/Caches
    static std::filesystem::path preferencesDirectory();  // Library/Preferences
    static std::filesystem::path temporaryDirectory();    // tmp
};

}  // namespace foundation
