#include "engine/core/common/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/core/common/Process.h"
#include "engine/core/common/StringUtil.h"

namespace core::common {

namespace {

constexpr size_t kCopyBlockSize = 102400;
constexpr size_t kReadStringStep = 8192;

FileInfo InfoFromStat(const struct stat& status) {
    FileInfo info;
    info.isDirectory = S_ISDIR(status.st_mode);
    info.changeTime = status.st_ctime;
    info.modifyTime = status.st_mtime;
    info.accessTime = status.st_atime;
    info.size = status.st_size;
    return info;
}

// Removes one entry of a directory being emptied. A symbolic link is removed
// itself and never followed, so emptying a tree cannot reach outside it.
bool RemoveEntry(const std::string& path, bool isDirectory) {
    struct stat status;
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return File::Remove(path);
    return isDirectory ? File::RemoveDirectory(path, true) : File::Remove(path);
}

}  // namespace

File::~File() {
    if (IsOpen()) Close();
}

std::string File::ModeText(uint32_t flags) {
    const bool read = flags & kRead;
    const bool write = flags & kWrite;
    std::string mode = read ? "r" : (write ? "w" : "r");
    if (flags & kBinary) {
        mode += 'b';
    } else if (flags & kText) {
        mode += 't';
    } else {
        mode += 'b';
    }
    if (read == write) mode += '+';
    return mode;
}

bool File::FailNotOpen() const { return FailWith(ENOENT); }

bool File::Open(const std::string& path, uint32_t flags) {
    if (IsOpen()) return FailWith(EEXIST);
    path_ = NormalizePath(path);
    flags_ = flags;
    stream_ = std::fopen(path_.c_str(), ModeText(flags).c_str());
    if (stream_ == nullptr) return false;
    if ((flags & kLock) && !Lock(0, kWholeLength, true)) {
        const int code = errno;
        std::fclose(stream_);
        stream_ = nullptr;
        return FailWith(code);
    }
    return true;
}

bool File::Close() {
    if (!IsOpen()) return FailNotOpen();
    if (flags_ & kLock) Unlock(0, kWholeLength);
    // A write that failed earlier may have lost bytes though the last flush
    // succeeds; its code is gone by now.
    const bool healthy = std::ferror(stream_) == 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (closed && !healthy) return FailWith(EIO);
    return closed;
}

size_t File::Read(void* buffer, size_t itemSize, size_t count) {
    if (!IsOpen()) return FailNotOpen();
    return std::fread(buffer, itemSize, count, stream_);
}

size_t File::Write(const void* buffer, size_t itemSize, size_t count) {
    if (!IsOpen()) return FailNotOpen();
    return std::fwrite(buffer, itemSize, count, stream_);
}

bool File::ReadLine(std::string& text, size_t maxSize) {
    text.clear();
    if (!IsOpen()) return FailNotOpen();
    if (maxSize < 2) return false;
    std::vector<char> line(maxSize);
    if (std::fgets(line.data(), static_cast<int>(maxSize), stream_) == nullptr) return false;
    text = line.data();
    return true;
}

int64_t File::ReadString(std::string& text, int64_t maxBytes) {
    if (!IsOpen()) return FailNotOpen();
    int64_t total = 0;
    char buffer[kReadStringStep];
    while (total < maxBytes) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(maxBytes - total, kReadStringStep));
        const size_t got = std::fread(buffer, 1, want, stream_);
        text.append(buffer, got);
        total += static_cast<int64_t>(got);
        if (got < want) break;
    }
    return total;
}

int64_t File::WriteData(const void* buffer, int64_t length, int64_t chunkSize) {
    if (!IsOpen()) return FailNotOpen();
    if (chunkSize <= 0) chunkSize = length;
    const char* bytes = static_cast<const char*>(buffer);
    int64_t written = 0;
    // After a failed flush stdio reports the bytes it took into its buffer
    // and drops them; only the call that met the failure falls short, and
    // the stream's error flag stays. Either ends the writing: nothing after
    // a lost byte may reach the file, and the caller sees the shortfall.
    while (written < length && !std::ferror(stream_)) {
        const size_t piece = static_cast<size_t>(std::min(chunkSize, length - written));
        const size_t done = std::fwrite(bytes + written, 1, piece, stream_);
        if (done < piece || std::ferror(stream_)) break;
        written += static_cast<int64_t>(done);
    }
    return written;
}

bool File::Flush() {
    if (!IsOpen()) return FailNotOpen();
    return std::fflush(stream_) == 0;
}

bool File::Sync() {
    if (!IsOpen()) return FailNotOpen();
    return std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
}

bool File::Truncate(int64_t length) {
    if (!IsOpen()) return FailNotOpen();
    if (std::fflush(stream_) != 0) return false;
    return ftruncate(fileno(stream_), static_cast<off_t>(length)) == 0;
}

bool File::Seek(int64_t offset, int origin) {
    if (!IsOpen()) return FailNotOpen();
    const int whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
    return fseeko(stream_, static_cast<off_t>(offset), whence) == 0;
}

int64_t File::Tell() {
    if (!IsOpen()) {
        FailNotOpen();
        return -1;
    }
    return ftello(stream_);
}

int64_t File::GetSize() {
    if (!IsOpen()) {
        FailNotOpen();
        return -1;
    }
    struct stat status;
    if (std::fflush(stream_) != 0 || fstat(fileno(stream_), &status) != 0) return -1;
    return status.st_size;
}

bool File::LockRange(uint64_t offset, uint64_t length, short type, bool wait) {
    struct flock range = {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(offset);
    range.l_len = length == kWholeLength ? 0 : static_cast<off_t>(length);
    return fcntl(fileno(stream_), wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0;
}

bool File::Lock(uint64_t offset, uint64_t length, bool tryOnly) {
    if (!IsOpen()) return FailNotOpen();
    const short type = (flags_ & kRead) && !(flags_ & kWrite) ? F_RDLCK : F_WRLCK;
    return LockRange(offset, length, type, !tryOnly);
}

bool File::Unlock(uint64_t offset, uint64_t length) {
    if (!IsOpen()) return FailNotOpen();
    return LockRange(offset, length, F_UNLCK, false);
}

std::string File::NormalizePath(const std::string& path) {
    std::string copy = path;
    return ToUnixPath(copy);
}

std::string& File::ToUnixPath(std::string& path) {
    for (char& ch : path) {
        if (ch == '\\') ch = '/';
    }
    return path;
}

bool File::Exists(const std::string& path) {
    struct stat status;
    return stat(NormalizePath(path).c_str(), &status) == 0;
}

bool File::GetInfo(const std::string& path, FileInfo& info) {
    struct stat status;
    if (stat(NormalizePath(path).c_str(), &status) != 0) return false;
    info = InfoFromStat(status);
    return true;
}

FileInfo File::GetInfo(const std::string& path) {
    FileInfo info;
    GetInfo(path, info);
    return info;
}

std::string File::GetDirectory(const std::string& path) {
    const std::string normal = NormalizePath(path);
    const size_t slash = normal.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return normal.substr(0, slash);
}

std::string File::GetFileName(const std::string& path) {
    const std::string normal = NormalizePath(path);
    const size_t slash = normal.rfind('/');
    if (slash == std::string::npos) return normal;
    return normal.substr(slash + 1);
}

// What follows the last dot of the last path part, read in place: the
// local server asks it of every file it answers.
std::string File::GetExtension(const std::string& path) {
    for (size_t at = path.size(); at-- > 0;) {
        const char ch = path[at];
        if (ch == '/' || ch == '\\') return "";
        if (ch == '.') return path.substr(at + 1);
    }
    return "";
}

bool File::CreateDirectory(const std::string& path, uint32_t mode, bool recursive) {
    const std::string normal = NormalizePath(path);
    const mode_t bits = mode == 0 ? 0755 : static_cast<mode_t>(mode);
    if (!recursive) return mkdir(normal.c_str(), bits) == 0;
    for (size_t slash = normal.find('/'); slash != std::string::npos; slash = normal.find('/', slash + 1)) {
        const std::string prefix = normal.substr(0, slash);
        if (prefix.empty() || prefix.back() == '/' || Exists(prefix)) continue;
        if (mkdir(prefix.c_str(), bits) != 0) return false;
    }
    if (Exists(normal)) return true;
    return mkdir(normal.c_str(), bits) == 0;
}

bool File::Remove(const std::string& path) { return unlink(NormalizePath(path).c_str()) == 0; }

bool File::Rename(const std::string& from, const std::string& to, bool replaceExisting) {
    const std::string target = NormalizePath(to);
    if (replaceExisting && Exists(target)) Remove(target);
    return std::rename(NormalizePath(from).c_str(), target.c_str()) == 0;
}

bool File::Copy(const std::string& from, const std::string& to, bool overwrite) {
    const std::string source = NormalizePath(from);
    const std::string target = NormalizePath(to);
    if (source == target) return FailWith(EEXIST);
    if (!overwrite && Exists(target)) return FailWith(EEXIST);
    File input;
    File output;
    if (!input.Open(source, kRead | kBinary)) return false;
    if (!output.Open(target, kWrite | kBinary)) return false;
    std::vector<char> block(kCopyBlockSize);
    bool copied = true;
    int firstError = 0;
    for (;;) {
        const size_t got = input.Read(block.data(), 1, block.size());
        if (got == 0) {
            // A read error must not pass for the end of the file.
            if (std::ferror(input.stream_)) {
                copied = false;
                firstError = errno != 0 ? errno : EIO;
            }
            break;
        }
        if (output.Write(block.data(), 1, got) != got) {
            copied = false;
            firstError = errno;
            break;
        }
    }
    if (!output.Close() && copied) {
        copied = false;
        firstError = errno;
    }
    input.Close();
    if (!copied) errno = firstError;
    return copied;
}

bool File::ListDirectory(const std::string& path, std::map<std::string, FileInfo>& entries, bool withInfo,
                         int maxCount) {
    const std::string normal = NormalizePath(path);
    DIR* directory = opendir(normal.c_str());
    if (directory == nullptr) return false;
    entries.clear();
    while (dirent* entry = readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries[name] = withInfo ? GetInfo(normal + "/" + name) : FileInfo();
        if (maxCount > 0 && static_cast<int>(entries.size()) >= maxCount) break;
    }
    closedir(directory);
    return true;
}

bool File::RemoveDirectory(const std::string& path, bool recursive) {
    const std::string normal = NormalizePath(path);
    if (recursive) {
        std::map<std::string, FileInfo> entries;
        if (!ListDirectory(normal, entries, true, 0)) return false;
        for (const auto& [name, info] : entries) {
            if (!RemoveEntry(normal + "/" + name, info.isDirectory)) return false;
        }
    }
    return rmdir(normal.c_str()) == 0;
}

int File::MakeLegalFileName(std::string& text, const std::string& replacement) {
    static const char* const kIllegal[] = {"/", "\\", ":", ";", "*", "?", "\"", "<", ">", "|", "&"};
    int count = 0;
    for (const char* illegal : kIllegal) count += ReplaceAll(text, illegal, replacement);
    return count;
}

std::string File::GetLegalFileName(const std::string& text, const std::string& replacement) {
    std::string copy = text;
    MakeLegalFileName(copy, replacement);
    return copy;
}

}  // namespace core::common
