#pragma once
#include <map>
#include <memory>

#include "engine/core/storage/Bucket.h"

namespace core::storage {

class DiskBlock;

// Blocks kept as files under one directory, at most 200 of them, sized
// from the free space of that directory's file system. The directory is
// deleted with everything in it when the bucket closes.
class DiskBucket : public Bucket {
public:
    // An empty directory leaves the bucket closed after Open.
    explicit DiskBucket(const std::string& directory);
    ~DiskBucket() override;

    bool Open() override;
    bool Close() override;
    bool Exists(const std::string& key) override;
    bool IsUrgent(const std::string& key) override;
    int64_t Read(const std::string& key, uint64_t offset, void* buffer, uint64_t length) override;
    bool Write(const std::string& key, uint64_t offset, const void* data, uint64_t length) override;
    bool Reserve(const std::string& key, uint64_t length) override;
    bool SetUrgent(const std::string& key, bool flag) override;
    bool Remove(const std::string& key) override;
    int OpenBlockFile(const std::string& key) override;

    // Evicts the block written longest ago, other than keep; 1 or 0.
    int ClearExpireBlock(const std::string& keep);
    // Evicts until the block count is within its maximum; returns how many.
    int ClearOverflowBlocks(const std::string& keep);

    const std::string& GetDirectory() const { return directory_; }
    // The file that holds the block of key.
    std::string GetBlockPath(const std::string& key) const;
    size_t GetBlockCount() const { return blocks_.size(); }

private:
    using BlockMap = std::map<std::string, std::shared_ptr<DiskBlock>>;

    std::shared_ptr<DiskBlock> FindBlock(const std::string& key) const;
    bool CreateBlock(const std::string& key, std::shared_ptr<DiskBlock>& slot);
    void DropEmptyEntry(const std::string& key);

    std::string directory_;
    // An entry may hold no block while its creation failed; it still counts.
    BlockMap blocks_;
};

}  // namespace core::storage
