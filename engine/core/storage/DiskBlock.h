#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/common/File.h"

namespace core::storage {

// One block of the disk bucket: a file whose length is the block's size.
// Its length is set before data is written, so pieces arriving out of order
// fill a sparse file. Times are engine-clock microseconds.
class DiskBlock : public std::enable_shared_from_this<DiskBlock> {
public:
    DiskBlock() = default;
    virtual ~DiskBlock() = default;
    DiskBlock(const DiskBlock&) = delete;
    DiskBlock& operator=(const DiskBlock&) = delete;

    // Creates the file when missing and opens it for reading and writing.
    bool Open(const std::string& path);
    // -1 without an open file; with a null buffer, the bytes available.
    int64_t Read(uint64_t offset, void* buffer, uint64_t length);
    bool Write(uint64_t offset, const void* data, uint64_t length);
    bool Reserve(uint64_t length);
    // Hands buffered writes to the file, so another descriptor reads them.
    bool Flush();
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
    common::File file_;
    bool urgent_ = false;
    int64_t lastAccessTime_ = 0;
    int64_t lastWriteTime_ = 0;
    int64_t urgentTime_ = 0;
    uint64_t size_ = 0;  // bytes owned, also the file's length
};

}  // namespace core::storage
