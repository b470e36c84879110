#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace core::storage {

// One block of the disk bucket: a file whose length is the block's size.
// Its length is set before data is written, so pieces arriving out of order
// fill a sparse file. Reads and writes are positioned calls on the file's
// descriptor: one system call a piece, nothing buffered in between, so
// another descriptor of the file sees every write at once. Times are
// engine-clock microseconds.
class DiskBlock : public std::enable_shared_from_this<DiskBlock> {
public:
    DiskBlock() = default;
    virtual ~DiskBlock();
    DiskBlock(const DiskBlock&) = delete;
    DiskBlock& operator=(const DiskBlock&) = delete;

    // Creates the file when missing and opens it for reading and writing.
    bool Open(const std::string& path);
    // -1 without an open file; with a null buffer, the bytes available.
    int64_t Read(uint64_t offset, void* buffer, uint64_t length);
    bool Write(uint64_t offset, const void* data, uint64_t length);
    bool Reserve(uint64_t length);
    // A descriptor of the open file for the caller to close (close-on-exec);
    // -1 without one.
    int Duplicate() const;
    // Closes and deletes the file.
    bool Remove();
    void Close();

    uint64_t GetSize() const { return size_; }
    const std::string& GetPath() const { return path_; }
    int64_t GetLastWriteTime() const { return lastWriteTime_; }
    bool IsUrgent() const { return urgent_; }
    void SetUrgent(bool flag, int64_t now);

private:
    bool SetLength(uint64_t length, const char* purpose);

    std::string path_;
    int fd_ = -1;
    bool urgent_ = false;
    int64_t lastAccessTime_ = 0;
    int64_t lastWriteTime_ = 0;
    int64_t urgentTime_ = 0;
    uint64_t size_ = 0;  // bytes owned, also the file's length
};

}  // namespace core::storage
