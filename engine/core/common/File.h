#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "engine/core/common/FileInfo.h"

namespace core::common {

// An open file plus the engine's path and directory operations. Every
// failure is reported by the result with the reason left in errno; an
// operation that needs an open file fails with ENOENT when there is none.
// Paths are normalised first: every "\" becomes "/".
class File {
public:
    // Open flags (bits).
    static constexpr uint32_t kRead = 1;
    static constexpr uint32_t kWrite = 2;
    static constexpr uint32_t kText = 4;
    static constexpr uint32_t kBinary = 8;  // wins over kText
    static constexpr uint32_t kLock = 16;   // try-lock the whole file after opening
    // A lock length meaning "to the end of the file".
    static constexpr uint64_t kWholeLength = 0xFFFFFFFF;

    File() = default;
    virtual ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // EEXIST when already open. With kLock, fails (and closes again) when
    // another holder has the lock.
    bool Open(const std::string& path, uint32_t flags);
    // False when the last flush fails, and also (EIO) when a read or write
    // of the stream failed before: bytes may be missing.
    bool Close();
    bool IsOpen() const { return stream_ != nullptr; }
    const std::string& GetPath() const { return path_; }

    size_t Read(void* buffer, size_t itemSize, size_t count);
    size_t Write(const void* buffer, size_t itemSize, size_t count);
    // One line of at most maxSize - 1 bytes, its line feed included when it
    // fits; false and an empty text at the end of the file.
    bool ReadLine(std::string& text, size_t maxSize);
    // Appends up to maxBytes to text; returns the bytes read.
    int64_t ReadString(std::string& text, int64_t maxBytes);
    // Writes in pieces of at most chunkSize; stops at the first piece that
    // falls short or meets the stream's error (a failed flush included) and
    // returns the bytes of the whole pieces before it. A stream already in
    // error writes nothing. Bytes stdio still buffers can fail later: only
    // a successful Flush, Sync or Close says they reached the file.
    int64_t WriteData(const void* buffer, int64_t length, int64_t chunkSize);
    bool Flush();
    // Flushes and waits until the bytes are on the storage device (fsync).
    bool Sync();
    bool Truncate(int64_t length);
    // origin: 0 begin, 1 current, 2 end (anything else counts as 0).
    bool Seek(int64_t offset, int origin);
    int64_t Tell();
    int64_t GetSize();
    // Advisory record lock over length bytes from offset. It belongs to this
    // open file, so two File objects on one path exclude each other even
    // inside one process.
    bool Lock(uint64_t offset, uint64_t length, bool tryOnly);
    bool Unlock(uint64_t offset, uint64_t length);

    static std::string NormalizePath(const std::string& path);
    static std::string& ToUnixPath(std::string& path);
    static bool Exists(const std::string& path);
    static bool GetInfo(const std::string& path, FileInfo& info);
    static FileInfo GetInfo(const std::string& path);
    static std::string GetDirectory(const std::string& path);
    static std::string GetFileName(const std::string& path);
    static std::string GetExtension(const std::string& path);
    // mode 0 means 0755. Recursive creation succeeds when the path exists.
    static bool CreateDirectory(const std::string& path, uint32_t mode, bool recursive);
    static bool Remove(const std::string& path);
    static bool Rename(const std::string& from, const std::string& to, bool replaceExisting);
    // EEXIST when both paths are equal or the target exists without overwrite.
    static bool Copy(const std::string& from, const std::string& to, bool overwrite);
    // Entry names except "." and ".."; maxCount > 0 bounds the number taken.
    static bool ListDirectory(const std::string& path, std::map<std::string, FileInfo>& entries, bool withInfo,
                              int maxCount);
    static bool RemoveDirectory(const std::string& path, bool recursive);
    // Replaces / \ : ; * ? " < > | & by replacement; returns how many.
    static int MakeLegalFileName(std::string& text, const std::string& replacement);
    static std::string GetLegalFileName(const std::string& text, const std::string& replacement);

private:
    static std::string ModeText(uint32_t flags);
    bool LockRange(uint64_t offset, uint64_t length, short type, bool wait);
    bool FailNotOpen() const;

    std::string path_;
    FILE* stream_ = nullptr;
    uint32_t flags_ = 0;
};

}  // namespace core::common
