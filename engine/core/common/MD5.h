#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/common/DigestBlockBuffer.h"

namespace core::common {

// MD5 message digest (RFC 1321). Compute hashes one buffer; the digest stays
// in the object for ToHexString. Update/Finish hash data given in pieces.
class MD5 {
public:
    static constexpr size_t kDigestSize = 16;

    MD5();
    // The block buffer refers back to this object.
    MD5(const MD5&) = delete;
    MD5& operator=(const MD5&) = delete;

    // A length of -1 hashes a NUL-terminated text.
    const uint8_t* Compute(const void* buffer, int64_t length);
    const uint8_t* Compute(const std::string& text);

    void Reset();
    void Update(const void* buffer, size_t length);
    const uint8_t* Finish();

    const uint8_t* GetDigest() const { return digest_; }
    std::string ToHexString(bool upperCase = false) const;

    // 32 hex digits of the digest of text.
    static std::string HexString(const std::string& text, bool upperCase = false);

private:
    static void ProcessBlocks(void* self, const uint8_t* blocks, size_t count);

    uint32_t state_[4];
    DigestBlockBuffer buffer_{&MD5::ProcessBlocks, this};
    uint8_t digest_[kDigestSize] = {};
};

}  // namespace core::common
