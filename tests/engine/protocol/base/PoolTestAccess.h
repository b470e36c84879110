#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/supernode/HttpDownloader.h"
#include "engine/protocol/base/Pool.h"

namespace protocol::base {

// The tests' way into a pool's request state: the request in flight (to
// answer it with a reply of their own), its try counters, and the switches a
// channel test sets to act as if the pool had got that far.
struct PoolTestAccess {
    explicit PoolTestAccess(Pool& pool)
        : download(pool.download_),
          initialized(pool.initialized_),
          selectorTime(pool.selectorTime_),
          gslbTries(pool.gslbTries_),
          selectorTries(pool.selectorTries_),
          redirectCount(pool.redirectCount_) {}

    std::shared_ptr<core::supernode::HttpDownloader>& download;
    bool& initialized;
    int64_t& selectorTime;
    int32_t& gslbTries;
    int32_t& selectorTries;
    int32_t& redirectCount;
};

inline PoolTestAccess Edit(Pool& pool) { return PoolTestAccess(pool); }

}  // namespace protocol::base
