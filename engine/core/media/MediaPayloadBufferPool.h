#pragma once
#include <cstddef>
#include <deque>

#include "engine/core/common/Mutex.h"
#include "engine/core/common/Singleton.h"
#include "engine/core/media/MediaPayloadBuffer.h"

namespace logic::base {

// The free list shared by both pools. Buffers are taken from the back and
// returned to the front, so the oldest returned is reused first and each
// keeps the capacity it reached, up to kMaxKeptCapacity: a larger one gives
// its storage back, so a peer's oversized messages do not stay in memory
// after it is gone. The list holds as many buffers as were ever in use at
// once.
class MediaPayloadBufferPool_ {
public:
    // Frames of ordinary streams fit many times over; a rare larger frame
    // costs one allocation.
    static constexpr size_t kMaxKeptCapacity = 1024 * 1024;

    MediaPayloadBufferPool_() = default;
    virtual ~MediaPayloadBufferPool_();
    MediaPayloadBufferPool_(const MediaPayloadBufferPool_&) = delete;
    MediaPayloadBufferPool_& operator=(const MediaPayloadBufferPool_&) = delete;

    SharedPayloadBuffer Take();
    size_t FreeCount() const { return free_.size(); }
    // The storage the free buffers keep, in bytes.
    size_t FreeCapacity() const;

protected:
    virtual void Lock() {}
    virtual void Unlock() {}

private:
    void Return(MediaPayloadBuffer* buffer);

    std::deque<MediaPayloadBuffer*> free_;
};

// The pool of media objects that live on the engine thread.
class MediaPayloadBufferPool : public MediaPayloadBufferPool_, public core::common::Singleton<MediaPayloadBufferPool> {
public:
    // Creates both pools once; a second call changes nothing.
    static void Initialize();
};

// The twin for media objects that declare themselves multi-threaded; a
// buffer may be released on any thread.
class MediaPayloadBufferPoolMT : public MediaPayloadBufferPool_,
                                 public core::common::Singleton<MediaPayloadBufferPoolMT> {
public:
    MediaPayloadBufferPoolMT() { mutex_.Create(); }

protected:
    void Lock() override { mutex_.Lock(); }
    void Unlock() override { mutex_.Unlock(); }

private:
    core::common::Mutex mutex_;
};

}  // namespace logic::base
