#pragma once
#include <string>
#include <vector>

namespace core::common {

// Keeps file access inside a set of folders: a path counts only when, with
// "." and ".." and every link resolved, it lies in one of them. The path
// itself need not exist yet (a download target), but its deepest existing
// folder is resolved, so a link inside a folder that leads out of it does
// not count as inside.
class FolderGuard {
public:
    explicit FolderGuard(std::vector<std::string> folders) : folders_(std::move(folders)) {}

    // The resolved absolute path when path lies inside a folder; empty
    // otherwise, also for a relative path.
    std::string Resolve(const std::string& path) const;
    // Whether a path already resolved (absolute, no links, "." or "..")
    // lies inside a folder; saves resolving it a second time.
    bool Contains(const std::string& resolved) const;
    const std::vector<std::string>& folders() const { return folders_; }

    // The path with links resolved as far as it exists; the missing rest is
    // appended as it is. Empty for a relative path or one with a ".."
    // below its existing part.
    static std::string ResolvePartly(const std::string& path);

private:
    std::vector<std::string> folders_;
};

}  // namespace core::common
