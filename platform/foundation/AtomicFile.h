#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace foundation {

// Whole-file writes that readers never see half done: the bytes go to a
// temporary sibling created with the final mode, are flushed to disk, and
// the sibling is renamed over the target.
class AtomicFile {
public:
    // mode is applied exactly (the umask does not widen or narrow it).
    static bool write(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0644,
                      std::string* error = nullptr);
    // The whole file; none when it cannot be opened.
    static std::optional<std::string> read(const std::filesystem::path& path);
};

}  // namespace foundation
