#pragma once
#include <cstddef>
#include <cstdint>

namespace core::common {

// Cuts a message fed in pieces into the 64-byte blocks that MD5 and SHA-1
// compress, keeping the partial block between pieces, and appends their
// common padding.
class DigestBlockBuffer {
public:
    // Receives whole blocks, count of them in a row.
    using BlockSink = void (*)(void* context, const uint8_t* blocks, size_t count);

    DigestBlockBuffer(BlockSink sink, void* context) : sink_(sink), context_(context) {}

    void Reset();
    void Update(const void* data, size_t length);
    // The byte 0x80, zeros to 56 bytes past a block boundary, then the message
    // length in bits as 8 bytes (big-endian for SHA-1, little-endian for MD5).
    void Finish(bool bigEndianLength);

private:
    BlockSink sink_;
    void* context_;
    uint64_t totalBytes_ = 0;
    uint8_t pending_[64];
    size_t pendingBytes_ = 0;
};

}  // namespace core::common
