#include "engine/core/media/MediaPayloadBufferPool.h"

namespace logic::base {

MediaPayloadBufferPool_::~MediaPayloadBufferPool_() {
    for (MediaPayloadBuffer* buffer : free_) delete buffer;
}

SharedPayloadBuffer MediaPayloadBufferPool_::Take() {
    MediaPayloadBuffer* buffer = nullptr;
    Lock();
    if (!free_.empty()) {
        buffer = free_.back();
        free_.pop_back();
    }
    Unlock();
    if (buffer == nullptr) buffer = new MediaPayloadBuffer();
    // When the shared reference cannot be made, shared_ptr runs the release
    // action itself: the buffer goes back on the list and the error goes on.
    return SharedPayloadBuffer(buffer, [this](MediaPayloadBuffer* released) { Return(released); });
}

size_t MediaPayloadBufferPool_::FreeCapacity() const {
    size_t bytes = 0;
    for (const MediaPayloadBuffer* buffer : free_) bytes += buffer->capacity();
    return bytes;
}

void MediaPayloadBufferPool_::Return(MediaPayloadBuffer* buffer) {
    if (buffer->capacity() > kMaxKeptCapacity) {
        MediaPayloadBuffer().swap(*buffer);
    } else {
        buffer->clear();
    }
    Lock();
    free_.push_front(buffer);
    Unlock();
}

void MediaPayloadBufferPool::Initialize() {
    Create();
    MediaPayloadBufferPoolMT::Create();
}

}  // namespace logic::base
