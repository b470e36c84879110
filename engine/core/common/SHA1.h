#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace core::common {

// SHA-1 message digest (FIPS 180-1). The 20-byte digest of the last Compute
// stays in the object.
class SHA1 {
public:
    static constexpr size_t kDigestSize = 20;

    SHA1();

    const uint8_t* Compute(const std::string& text);
    const uint8_t* Compute(const void* buffer, size_t length);

    void Reset();
    void Update(const void* buffer, size_t length);
    const uint8_t* Finish();

    const uint8_t* GetDigest() const { return digest_; }
    std::string GetDigestBytes() const;
    std::string ToHexString(bool upperCase = false) const;

private:
    void ProcessBlocks(const uint8_t* blocks, size_t count);

    uint32_t state_[5];
    uint64_t totalBytes_ = 0;
    uint8_t pending_[64];
    size_t pendingBytes_ = 0;
    uint8_t digest_[kDigestSize] = {};
};

}  // namespace core::common
