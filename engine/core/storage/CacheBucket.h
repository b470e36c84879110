#pragma once
#include <cstdint>
#include <string>

namespace core::storage {

// Whole finished segments kept as plain files in one directory, so a video
// played again can start from local data. The directory listing and the
// files' own times are the index, so the cache outlives the process. It
// bounds itself by total size, file count and age, oldest files first.
// Keys are relative file names (a "/" names a subdirectory); a key that is
// empty, absolute or climbs out with ".." is refused by every operation, and
// so is one inside the folder where files are written before they are named.
// A file only ever takes its key's name whole, so a crash or a full disk
// never leaves a short file under a key.
class CacheBucket {
public:
    static constexpr int64_t kDefaultCapacity = 52428800;  // 50 MiB
    static constexpr int32_t kDefaultMaxCount = 10000;
    static constexpr int32_t kDefaultMaxSeconds = 2678400;  // 31 days
    // ReadString refuses larger files so one read never allocates more.
    static constexpr int64_t kMaxReadSize = 67108864;  // 64 MiB
    // Subdirectory that holds files while they are written; emptied at Open.
    static constexpr const char* kWritingFolder = ".writing";

    explicit CacheBucket(const std::string& directory);
    virtual ~CacheBucket();
    CacheBucket(const CacheBucket&) = delete;
    CacheBucket& operator=(const CacheBucket&) = delete;

    // Creates the directory and enforces the limits on what it holds. Each
    // argument above 0 replaces its default; capacity in bytes, age in seconds.
    virtual bool Open(int64_t capacity, int32_t maxCount, int32_t maxSeconds);
    // The cached files stay.
    virtual bool Close();
    virtual bool Exists(const std::string& key);
    // Bytes read from the start of the file, at most size; -1 on failure.
    virtual int64_t Read(const std::string& key, void* buffer, int64_t size);
    // The whole file; -1, out untouched, when it cannot be read or is too big.
    virtual int64_t ReadString(const std::string& key, std::string& out);
    // The whole file when it holds exactly expectedSize bytes (any size when
    // expectedSize < 1). A file of another size is not what was stored for
    // the key and is deleted; -1, out untouched, then and when ReadString fails.
    int64_t ReadComplete(const std::string& key, int64_t expectedSize, std::string& out);
    // Stores data as the key's file, replacing an older one, then trims the
    // cache; the file just written is never the one trimmed.
    virtual bool Write(const std::string& key, const void* data, int64_t size);
    virtual bool Remove(const std::string& key);

    // Deletes expired files, then the oldest ones until size and count are
    // within bounds, never the file named keep. Returns how many it removed.
    int ClearExpireFiles(const std::string& keep);

    // Whether key names a file inside the directory.
    static bool IsSafeKey(const std::string& key);

    bool IsOpen() const { return open_; }
    const std::string& GetDirectory() const { return directory_; }
    int64_t GetTotalSize() const { return totalSize_; }
    int32_t GetItemCount() const { return itemCount_; }
    int64_t GetCapacity() const { return capacity_; }
    int32_t GetMaxCount() const { return maxCount_; }
    int32_t GetMaxSeconds() const { return maxSeconds_; }

private:
    std::string PathOf(const std::string& key) const;
    std::string WritingFolder() const { return directory_ + "/" + kWritingFolder; }
    void CreateParent(const std::string& path);
    bool WriteFile(const std::string& path, const void* data, int64_t size);

    std::string directory_;
    bool open_ = false;
    // As found by the last scan, lowered for each file it removed.
    int64_t totalSize_ = 0;
    int32_t itemCount_ = 0;
    int64_t capacity_ = kDefaultCapacity;
    int32_t maxCount_ = kDefaultMaxCount;
    int32_t maxSeconds_ = kDefaultMaxSeconds;
    uint64_t writeSerial_ = 0;  // names the files being written
};

}  // namespace core::storage
