#include "engine/core/common/DigestBlockBuffer.h"

#include <algorithm>
#include <cstring>

namespace core::common {

void DigestBlockBuffer::Reset() {
    totalBytes_ = 0;
    pendingBytes_ = 0;
}

void DigestBlockBuffer::Update(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    totalBytes_ += length;
    if (pendingBytes_ > 0) {
        size_t take = std::min(length, sizeof(pending_) - pendingBytes_);
        memcpy(pending_ + pendingBytes_, bytes, take);
        pendingBytes_ += take;
        bytes += take;
        length -= take;
        if (pendingBytes_ < sizeof(pending_)) return;
        sink_(context_, pending_, 1);
        pendingBytes_ = 0;
    }
    if (length >= 64) sink_(context_, bytes, length / 64);
    bytes += length / 64 * 64;
    pendingBytes_ = length % 64;
    memcpy(pending_, bytes, pendingBytes_);
}

void DigestBlockBuffer::Finish(bool bigEndianLength) {
    uint64_t bitCount = totalBytes_ * 8;
    static const uint8_t kPadding[64] = {0x80};
    Update(kPadding, pendingBytes_ < 56 ? 56 - pendingBytes_ : 120 - pendingBytes_);
    uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) {
        int shift = bigEndianLength ? 56 - 8 * i : 8 * i;
        lengthBytes[i] = static_cast<uint8_t>(bitCount >> shift);
    }
    Update(lengthBytes, 8);
}

}  // namespace core::common
