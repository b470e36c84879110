#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/common/Singleton.h"

namespace json {
class Value;
}

namespace core::storage {

class Bucket;
class CacheBucket;
class DiskBucket;
class MemoryBucket;

// The engine's block store: a memory bucket, a disk bucket under the data
// directory (wiped at every start and at exit) and, when the settings ask
// for it, the cache bucket of finished segments.
class Pool : public common::Singleton<Pool> {
public:
    Pool();
    virtual ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Builds and opens the buckets from the engine settings object.
    virtual bool Initialize(const json::Value& config);
    virtual bool Exit();

    // The disk bucket when it is open, else the memory bucket.
    std::shared_ptr<Bucket> GetDefaultBucket() const;
    std::shared_ptr<MemoryBucket> GetMemoryBucket() const { return memory_; }
    std::shared_ptr<DiskBucket> GetDiskBucket() const { return disk_; }
    // Null when caching is off or its directory could not be made.
    std::shared_ptr<CacheBucket> GetCacheBucket() const { return cache_; }

private:
    std::string ChooseDiskDirectory(const std::string& dataDirectory);
    bool OpenBuckets();
    void ApplyMemoryLimit(const json::Value& config);
    void OpenCacheBucket(const json::Value& config, const std::string& dataDirectory);

    std::vector<std::shared_ptr<Bucket>> buckets_;  // in opening order
    std::shared_ptr<MemoryBucket> memory_;
    std::shared_ptr<DiskBucket> disk_;
    std::shared_ptr<CacheBucket> cache_;
};

}  // namespace core::storage
