#pragma once
#include <chrono>
#include <map>

#include "engine/core/storage/BlockReleaser.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/storage/MemoryBlock.h"

namespace core::storage {

// Blocks kept in memory, sized from the device's available memory.
class MemoryBucket : public Bucket {
public:
    MemoryBucket();
    ~MemoryBucket() override;

    bool Open() override;
    bool Close() override;
    bool Exists(const std::string& key) override;
    bool IsUrgent(const std::string& key) override;
    int64_t Read(const std::string& key, uint64_t offset, void* buffer, uint64_t length) override;
    // The parts leave in one system call where the block takes them.
    bool WriteRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts) override;
    bool Write(const std::string& key, uint64_t offset, const void* data, uint64_t length) override;
    bool Reserve(const std::string& key, uint64_t length) override;
    bool SetUrgent(const std::string& key, bool flag) override;
    bool Remove(const std::string& key) override;
    int OpenBlockFile(const std::string& key) override;

    // Evicts the block written longest ago, other than keep; returns 1, or 0
    // when there is no other block.
    int ClearExpireBlock(const std::string& keep);
    // Waits until the memory of every block dropped so far has gone back to
    // the system; false when limit passed first.
    bool WaitForReleases(std::chrono::milliseconds limit) { return releaser_.WaitIdle(limit); }

private:
    MemoryBlock& FindOrCreate(const std::string& key);
    void LogFailure(const char* action, const std::string& key);
    // Both kinds of write, neither calling the other (each may be replaced).
    bool StoreRun(const std::string& key, uint64_t offset, const std::vector<std::string_view>& parts);

    // Drops a block; its memory goes back to the system off this thread.
    std::map<std::string, MemoryBlock>::iterator Drop(std::map<std::string, MemoryBlock>::iterator block);
    void DropAll();

    // Before the blocks, so that it outlives them.
    BlockReleaser releaser_;
    std::map<std::string, MemoryBlock> blocks_;
};

}  // namespace core::storage
