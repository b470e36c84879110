#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/common/DigestBlockBuffer.h"

namespace core::common {

// SHA-1 message digest (FIPS 180-1). The 20-byte digest of the last Compute
// stays in the object.
class SHA1 {
public:
    static constexpr size_t kDigestSize = 20;

    SHA1();
    // The block buffer refers back to this object.
    SHA1(const SHA1&) = delete;
    SHA1& operator=(const SHA1&) = delete;

    const uint8_t* Compute(const std::string& text);
    const uint8_t* Compute(const void* buffer, size_t length);

    void Reset();
    void Update(const void* buffer, size_t length);
    const uint8_t* Finish();

    const uint8_t* GetDigest() const { return digest_; }
    std::string GetDigestBytes() const;
    std::string ToHexString(bool upperCase = false) const;

private:
    static void ProcessBlocks(void* self, const uint8_t* blocks, size_t count);

    uint32_t state_[5];
    DigestBlockBuffer buffer_{&SHA1::ProcessBlocks, this};
    uint8_t digest_[kDigestSize] = {};
};

}  // namespace core::common
