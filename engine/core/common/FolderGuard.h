#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace core::common {

// Keeps file access inside a set of folders: a path counts only when, with
// "." and ".." and every link resolved, it lies in one of them. The path
// itself need not exist yet (a download target), but its deepest existing
// folder is resolved, so a link inside a folder that leads out of it does
// not count as inside. The folders' own resolved paths are kept between
// calls and resolved again only when a folder no longer leads to the same
// directory, so a guard kept alive costs one stat per folder per check. One
// thread at a time per guard.
class FolderGuard {
public:
    explicit FolderGuard(std::vector<std::string> folders) : folders_(std::move(folders)), roots_(folders_.size()) {}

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
    // A folder's resolved path and the directory it was resolved to.
    struct Root {
        std::string resolved;
        dev_t device = 0;
        ino_t inode = 0;
    };

    // The folder's resolved path as it is now; empty when it does not
    // exist.
    const std::string& RootOf(size_t index) const;

    std::vector<std::string> folders_;
    mutable std::vector<Root> roots_;  // one per folder
};

}  // namespace core::common
