#include "engine/core/common/FolderGuard.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace core::common {

namespace {

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) == nullptr ? std::string() : std::string(resolved);
}

// Asked for every file the local server answers: compared in place.
bool Inside(const std::string& resolved, const std::string& base) {
    if (resolved.compare(0, base.size(), base) != 0) return false;
    if (resolved.size() == base.size() || base == "/") return true;
    return resolved[base.size()] == '/';
}

}  // namespace

std::string FolderGuard::ResolvePartly(const std::string& path) {
    if (path.empty() || path[0] != '/') return "";
    std::string existing = path;
    std::string rest;
    while (true) {
        const std::string real = RealPath(existing);
        if (!real.empty()) {
            // What does not exist yet is taken part by part and must not
            // climb back out.
            std::string clean;
            for (size_t start = 0; start < rest.size();) {
                size_t end = rest.find('/', start + 1);
                if (end == std::string::npos) end = rest.size();
                const std::string part = rest.substr(start + 1, end - start - 1);
                if (part == "..") return "";
                if (!part.empty() && part != ".") clean += "/" + part;
                start = end;
            }
            return real == "/" && !clean.empty() ? clean : real + clean;
        }
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos || existing == "/") return "";
        rest = existing.substr(slash) + rest;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
}

std::string FolderGuard::Resolve(const std::string& path) const {
    const std::string resolved = ResolvePartly(path);
    return !resolved.empty() && Contains(resolved) ? resolved : "";
}

bool FolderGuard::Contains(const std::string& resolved) const {
    if (resolved.empty() || resolved[0] != '/') return false;
    // Mostly a folder kept holds the path: that folder alone is checked as
    // it is now. Otherwise every folder is.
    for (size_t index = 0; index < folders_.size(); ++index) {
        const std::string& kept = roots_[index].resolved;
        if (kept.empty() || !Inside(resolved, kept)) continue;
        const std::string& now = RootOf(index);
        if (!now.empty() && Inside(resolved, now)) return true;
    }
    for (size_t index = 0; index < folders_.size(); ++index) {
        if (folders_[index].empty()) continue;
        const std::string& base = RootOf(index);
        if (!base.empty() && Inside(resolved, base)) return true;
    }
    return false;
}

// A folder whose link now leads elsewhere, or that was removed and made
// again, reaches another directory: only then is it resolved again.
const std::string& FolderGuard::RootOf(size_t index) const {
    Root& root = roots_[index];
    struct stat status {};
    if (stat(folders_[index].c_str(), &status) != 0) {
        root = Root();
        return root.resolved;
    }
    if (!root.resolved.empty() && root.device == status.st_dev && root.inode == status.st_ino) {
        return root.resolved;
    }
    // The directory is taken from the resolved path, so the two kept always
    // belong together even when the folder changes in between.
    root = Root();
    std::string resolved = RealPath(folders_[index]);
    if (!resolved.empty() && stat(resolved.c_str(), &status) == 0) {
        root.resolved = std::move(resolved);
        root.device = status.st_dev;
        root.inode = status.st_ino;
    }
    return root.resolved;
}

}  // namespace core::common
