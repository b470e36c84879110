#include "engine/core/storage/CacheBucket.h"

#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/Process.h"

namespace core::storage {

using common::File;
using common::FileInfo;
using namespace core::common::log_names;

namespace {

constexpr LogScope kCacheBucketLog{"core::storage::CacheBucket"};

constexpr int kScanLimit = 10000;
constexpr int64_t kSlowScanMicroseconds = 499999;
constexpr uint32_t kWriteFlags = File::kWrite | File::kBinary;

struct CachedFile {
    int64_t time;  // latest of change, modification and access, seconds
    int64_t size;
    std::string name;
};

// The format takes the path, then the system's error code and text.
void LogFailure(common::LogSite site, const char* format, const std::string& path) {
    const int code = common::GetLastErrorCode();
    kCacheBucketLog(site, format, path.c_str(), static_cast<unsigned>(code), common::GetErrorText(code).c_str());
}

std::vector<CachedFile> ScanTopLevel(const std::string& directory) {
    std::map<std::string, FileInfo> entries;
    File::ListDirectory(directory, entries, true, kScanLimit);
    std::vector<CachedFile> files;
    for (const auto& [name, info] : entries) {
        if (info.isDirectory || info.size < 0) continue;
        const int64_t time = std::max({info.changeTime, info.modifyTime, info.accessTime});
        files.push_back({time, info.size, name});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const CachedFile& a, const CachedFile& b) { return a.time < b.time; });
    return files;
}

}  // namespace

CacheBucket::CacheBucket(const std::string& directory) : directory_(File::NormalizePath(directory)) {}

CacheBucket::~CacheBucket() = default;

bool CacheBucket::IsSafeKey(const std::string& key) {
    // File paths turn "\" into "/", so a backslash separates components too.
    const std::string path = File::NormalizePath(key);
    if (path.empty() || path[0] == '/' || path.find('\0') != std::string::npos) return false;
    if (path.compare(0, path.find('/'), kWritingFolder) == 0) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::string CacheBucket::PathOf(const std::string& key) const { return directory_ + "/" + key; }

bool CacheBucket::Open(int64_t capacity, int32_t maxCount, int32_t maxSeconds) {
    if (open_ || directory_.empty()) return true;
    if (!File::CreateDirectory(directory_, 0755, true)) {
        LogFailure(kLogError, "Open to create block directory(%s) failed (%u:%s)", directory_);
        return false;
    }
    if (capacity > 0) capacity_ = capacity;
    if (maxCount > 0) maxCount_ = maxCount;
    if (maxSeconds > 0) maxSeconds_ = maxSeconds;
    // Files a crash left half written never got a key's name; they go.
    File::RemoveDirectory(WritingFolder(), true);
    ClearExpireFiles("");
    open_ = true;
    kCacheBucketLog(kLogInfo,
                    "Open block path(%s) successfully, data "
                    "capacity(%ld bytes), max count(%d), max time(%d sec)",
                    directory_.c_str(), capacity_, maxCount_, maxSeconds_);
    return true;
}

bool CacheBucket::Close() {
    open_ = false;
    kCacheBucketLog(kLogInfo, "Closed");
    return true;
}

bool CacheBucket::Exists(const std::string& key) {
    if (!IsSafeKey(key)) return false;
    FileInfo info;
    return File::GetInfo(PathOf(key), info) && !info.isDirectory;
}

int64_t CacheBucket::Read(const std::string& key, void* buffer, int64_t size) {
    if (!IsSafeKey(key)) return -1;
    File file;
    if (!file.Open(PathOf(key), File::kRead | File::kBinary)) return -1;
    if (size <= 0) return 0;
    return static_cast<int64_t>(file.Read(buffer, 1, static_cast<size_t>(size)));
}

int64_t CacheBucket::ReadString(const std::string& key, std::string& out) {
    if (!IsSafeKey(key)) return -1;
    File file;
    if (!file.Open(PathOf(key), File::kRead | File::kBinary)) return -1;
    const int64_t size = file.GetSize();
    if (size < 0 || size > kMaxReadSize) return -1;
    out.resize(static_cast<size_t>(size));
    if (size > 0 && file.Read(out.data(), 1, static_cast<size_t>(size)) != static_cast<size_t>(size)) {
        out.clear();
        return -1;
    }
    return size;
}

int64_t CacheBucket::ReadComplete(const std::string& key, int64_t expectedSize, std::string& out) {
    if (expectedSize >= 1 && IsSafeKey(key)) {
        FileInfo info;
        if (File::GetInfo(PathOf(key), info) && !info.isDirectory && info.size != expectedSize) {
            kCacheBucketLog(kLogError, "Drop file(%s) of %ld bytes, expected %ld", key.c_str(),
                            static_cast<long>(info.size), static_cast<long>(expectedSize));
            Remove(key);
            return -1;
        }
    }
    return ReadString(key, out);
}

bool CacheBucket::Write(const std::string& key, const void* data, int64_t size) {
    if (!IsSafeKey(key) || size < 0) return false;
    const std::string path = PathOf(key);
    CreateParent(path);
    const bool written = WriteFile(path, data, size);
    ClearExpireFiles(key);
    return written;
}

void CacheBucket::CreateParent(const std::string& path) {
    const std::string parent = File::GetDirectory(path);
    if (!File::Exists(parent) && !File::CreateDirectory(parent, 0755, true)) {
        LogFailure(kLogError, "Create directory(%s) to write failed (%u:%s)", parent);
    }
}

// The bytes are written and synced under a name of their own, then renamed
// over the key's file: readers see the old file or the whole new one.
bool CacheBucket::WriteFile(const std::string& path, const void* data, int64_t size) {
    const std::string folder = WritingFolder();
    if (!File::Exists(folder)) File::CreateDirectory(folder, 0755, true);
    const std::string temporary =
        folder + "/" + std::to_string(common::GetProcessId()) + "-" + std::to_string(++writeSerial_);
    File file;
    if (!file.Open(temporary, kWriteFlags)) {
        const int code = common::GetLastErrorCode();
        kCacheBucketLog(kLogError,
                        "Open file(%s) to write failed, "
                        "mode(0x%x) (%u:%s)",
                        temporary.c_str(), kWriteFlags, static_cast<unsigned>(code),
                        common::GetErrorText(code).c_str());
        return false;
    }
    bool written = size == 0 || file.Write(data, static_cast<size_t>(size), 1) == 1;
    // Bytes that cannot reach the disk (a full disk) fail the write as well.
    written = file.Sync() && written;
    written = file.Close() && written;
    if (written && !File::Rename(temporary, path, false)) {
        LogFailure(kLogError, "Name written file(%s) failed (%u:%s)", path);
        written = false;
    }
    if (!written) File::Remove(temporary);
    return written;
}

bool CacheBucket::Remove(const std::string& key) {
    if (!IsSafeKey(key)) return false;
    const std::string path = PathOf(key);
    if (!File::Remove(path)) {
        LogFailure(kLogError, "Remove file(%s) failed (%u:%s)", path);
        return false;
    }
    return true;
}

int CacheBucket::ClearExpireFiles(const std::string& keep) {
    const int64_t now = common::GetSystemTimeMicroseconds() / 1000000;
    const int64_t started = common::GetTickMicroseconds();
    const std::vector<CachedFile> files = ScanTopLevel(directory_);
    totalSize_ = 0;
    itemCount_ = 0;
    for (const CachedFile& file : files) {
        totalSize_ += file.size;
        ++itemCount_;
    }
    int removed = 0;
    for (const CachedFile& file : files) {
        const bool young = file.time >= now - maxSeconds_;
        if (young && totalSize_ <= capacity_ && itemCount_ <= maxCount_) break;
        if (file.name == keep) continue;
        const std::string path = PathOf(file.name);
        if (!File::Remove(path)) {
            LogFailure(kLogError, "Remove expired file(%s) failed (%u:%s)", path);
        }
        --itemCount_;
        totalSize_ -= file.size;
        ++removed;
    }
    const int64_t elapsed = common::GetTickMicroseconds() - started;
    if (removed > 0 || elapsed > kSlowScanMicroseconds) {
        kCacheBucketLog(kLogInfo,
                        "Removed %d expire files, now %d "
                        "items, total %ld bytes, used %ldms",
                        removed, itemCount_, totalSize_, elapsed / 1000);
    }
    return removed;
}

}  // namespace core::storage
