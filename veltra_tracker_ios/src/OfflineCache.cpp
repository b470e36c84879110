#include "veltra_tracker_ios/src/OfflineCache.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/foundation/Sandbox.h"
#include "platform/log/Log.h"
#include "veltra_tracker_ios/src/MsgKind.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

namespace veltra {
namespace {

bool writeWhole(const std::string& path, const std::string& bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

constexpr const char* kPartialSuffix = ".part";

// The partial file name of a write: ".<milliseconds>-<pid>-<counter>.part".
std::string partialName(const std::string& base, unsigned counter) {
    return "." + base + "-" + std::to_string(getpid()) + "-" + std::to_string(counter) + kPartialSuffix;
}

// The writer's process id in a partial file name, or 0 when the name is
// not one of ours.
pid_t writerOf(const std::string& name) {
    const size_t suffix = std::strlen(kPartialSuffix);
    if (name.size() <= suffix + 1 || name[0] != '.' || name.compare(name.size() - suffix, suffix, kPartialSuffix) != 0)
        return 0;
    const size_t dash = name.find('-');
    if (dash == std::string::npos) return 0;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + dash + 1, &end, 10);
    return end && *end == '-' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

bool isRunning(pid_t pid) { return pid == getpid() || kill(pid, 0) == 0 || errno == EPERM; }

bool isTransient(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM || error == EINTR; }

}  // namespace

std::string documentsPath() {
    std::string root = TrackerSettings::current().cacheRoot;
    return root.empty() ? foundation::Sandbox::documentsDirectory().string() : root;
}

void makeDirs(const std::string& path, mode_t mode) {
    std::string full = path.empty() || path.back() != '/' ? path + "/" : path;
    for (size_t slash = full.find('/'); slash != std::string::npos; slash = full.find('/', slash + 1)) {
        if (slash == 0) continue;
        if (mkdir(full.substr(0, slash).c_str(), mode) != 0 && errno != EEXIST) return;
    }
}

std::string OfflineCache::directory(const MsgKind& kind, int priority, int ext) {
    return documentsPath() + "/Unsent/" + kind.folder + "/" + std::to_string(priority) + "/" + std::to_string(ext);
}

bool OfflineCache::isHidden(const std::string& name) { return name.empty() || name[0] == '.'; }

std::string OfflineCache::writeNewFile(const std::string& directory, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    std::string base = std::to_string(currentTimeMs());
    std::string partial = directory + "/" + partialName(base, counter++);
    if (!writeWhole(partial, bytes)) {
        unlink(partial.c_str());
        return "";
    }
    // link() never replaces an existing name, so two saves in one
    // millisecond keep both files.
    std::string path;
    for (int suffix = 0;; ++suffix) {
        path = directory + "/" + base + (suffix ? "_" + std::to_string(suffix) : "");
        if (link(partial.c_str(), path.c_str()) == 0) break;
        if (errno != EEXIST) {
            path.clear();
            break;
        }
    }
    unlink(partial.c_str());
    return path;
}

OfflineCache::ReadResult OfflineCache::read(const std::string& path, std::string& bytes) {
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) {
        const int error = errno;
        struct stat entry;
        if (error == ENOENT && lstat(path.c_str(), &entry) != 0) return ReadResult::Gone;
        return isTransient(error) ? ReadResult::Busy : ReadResult::Unreadable;
    }
    struct stat status;
    ReadResult result =
        fstat(file, &status) == 0 && S_ISREG(status.st_mode) ? ReadResult::Read : ReadResult::Unreadable;
    bytes.clear();
    char buffer[16384];
    while (result == ReadResult::Read) {
        const ssize_t got = ::read(file, buffer, sizeof buffer);
        if (got == 0) break;
        if (got > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR)
            result = isTransient(errno) ? ReadResult::Busy : ReadResult::Unreadable;
    }
    close(file);
    return result;
}

void OfflineCache::removeLeftoverPartials() {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator walk(documentsPath() + "/Unsent", fs::directory_options::skip_permission_denied,
                                          error);
    for (fs::recursive_directory_iterator end; !error && walk != end; walk.increment(error)) {
        const std::string name = walk->path().filename().string();
        const pid_t writer = writerOf(name);
        if (writer == 0 || isRunning(writer)) continue;
        if (unlink(walk->path().c_str()) == 0)
            WN_LOG_INFO("removed %s, left by a write that did not finish", walk->path().c_str());
        else
            WN_LOG_ERROR("could not remove %s, left by a write that did not finish: %s", walk->path().c_str(),
                         strerror(errno));
    }
}

void OfflineCache::moveAside(const std::string& path, const MsgKind& kind, int priority, int ext) {
    std::string aside = documentsPath() + "/Unsent/Unreadable";
    makeDirs(aside, 0755);
    std::string name = path.substr(path.rfind('/') + 1);
    aside += "/" + std::string(kind.folder) + "-" + std::to_string(priority) + "-" + std::to_string(ext) + "-" + name;
    if (rename(path.c_str(), aside.c_str()) == 0) {
        WN_LOG_ERROR("unreadable cache file %s moved to %s", path.c_str(), aside.c_str());
        return;
    }
    // Left where it is, it would be read and refused on every pass.
    WN_LOG_ERROR("unreadable cache file %s removed: %s", path.c_str(), strerror(errno));
    unlink(path.c_str());
}

}  // namespace veltra
