#include "veltra_tracker_ios/src/OfflineCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    std::string partial = directory + "/." + base + "-" + std::to_string(getpid()) + "-" +
                          std::to_string(counter++) + ".part";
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
