#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core::storage {

// A store of byte blocks addressed by text keys (segment keys). Channels
// write pieces at their offsets, reserve a block's full size ahead and read
// ranges back. Sizes are bytes; runs on the engine thread only.
class Bucket : public std::enable_shared_from_this<Bucket> {
public:
    static constexpr uint64_t kMinimumCapacity = 31457280;       // 30 MiB
    static constexpr uint64_t kInitialMaxCapacity = 1048576000;  // 1000 MiB

    Bucket(std::string name, uint32_t maxBlockCount);
    virtual ~Bucket();
    Bucket(const Bucket&) = delete;
    Bucket& operator=(const Bucket&) = delete;

    virtual bool Open() = 0;
    virtual bool Close() = 0;
    virtual bool Exists(const std::string& key) = 0;
    virtual bool IsUrgent(const std::string& key) = 0;
    // The block's bytes from offset on; -1 when no block has the key.
    virtual int64_t ReadString(const std::string& key, uint64_t offset, std::string& out);
    // With a null buffer: the bytes available from offset. Otherwise the
    // bytes copied, at most length. -1 when no block has the key.
    virtual int64_t Read(const std::string& key, uint64_t offset, void* buffer, uint64_t length) = 0;
    // Creates or grows the block to offset + length and stores the data.
    virtual bool Write(const std::string& key, uint64_t offset, const void* data, uint64_t length) = 0;
    // Stores parts that follow each other from offset on, as Write would
    // store each; false when any of them failed.
    virtual bool WriteRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts);
    // Creates the block or grows it to at least length; never shrinks.
    virtual bool Reserve(const std::string& key, uint64_t length) = 0;
    virtual bool SetUrgent(const std::string& key, bool flag) = 0;
    virtual bool Remove(const std::string& key) = 0;
    // A read-only descriptor of the file that holds the key's block, its
    // bytes all written out, for sending it without reading it here; the
    // caller closes it. -1 when the bucket keeps no files or has no block.
    virtual int OpenBlockFile(const std::string& key);

    // Clamps size to [30 MiB, maximum capacity]; returns the previous capacity.
    uint64_t SetCapacity(uint64_t size);

    const std::string& GetName() const { return name_; }
    bool IsOpen() const { return open_; }
    uint64_t GetUsedSize() const { return usedSize_; }
    uint64_t GetCapacity() const { return capacity_; }
    uint64_t GetMaxCapacity() const { return maxCapacity_; }
    uint32_t GetMaxBlockCount() const { return maxBlockCount_; }

protected:
    // Sets capacity and maximum from the bytes the device can give: a fifth
    // of them, at least 30 MiB, the capacity at most ceiling.
    void SizeFromAvailable(uint64_t available, uint64_t ceiling);

    std::string name_;
    bool open_ = false;
    uint64_t usedSize_ = 0;  // sum of the block sizes
    // Above this a write first evicts other blocks; a target, not a limit.
    uint64_t capacity_ = kMinimumCapacity;
    uint64_t maxCapacity_ = kInitialMaxCapacity;
    uint32_t maxBlockCount_;
};

}  // namespace core::storage
