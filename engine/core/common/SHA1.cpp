#include "engine/core/common/SHA1.h"

#include <algorithm>
#include <cstring>

#include "engine/core/common/Sha1Blocks.h"
#include "engine/core/common/UrlEncoding.h"

namespace core::common {
namespace {

inline void StoreBig32(uint8_t* p, uint32_t value) {
    value = __builtin_bswap32(value);
    memcpy(p, &value, 4);
}

}  // namespace

SHA1::SHA1() { Reset(); }

void SHA1::Reset() {
    state_[0] = 0x67452301;
    state_[1] = 0xEFCDAB89;
    state_[2] = 0x98BADCFE;
    state_[3] = 0x10325476;
    state_[4] = 0xC3D2E1F0;
    totalBytes_ = 0;
    pendingBytes_ = 0;
}

void SHA1::ProcessBlocks(const uint8_t* blocks, size_t count) {
    if (count > 0) BestSha1Blocks()(state_, blocks, count);
}

void SHA1::Update(const void* buffer, size_t length) {
    const auto* data = static_cast<const uint8_t*>(buffer);
    totalBytes_ += length;
    if (pendingBytes_ > 0) {
        size_t take = std::min(length, sizeof(pending_) - pendingBytes_);
        memcpy(pending_ + pendingBytes_, data, take);
        pendingBytes_ += take;
        data += take;
        length -= take;
        if (pendingBytes_ < sizeof(pending_)) return;
        ProcessBlocks(pending_, 1);
        pendingBytes_ = 0;
    }
    ProcessBlocks(data, length / 64);
    data += length / 64 * 64;
    pendingBytes_ = length % 64;
    memcpy(pending_, data, pendingBytes_);
}

const uint8_t* SHA1::Finish() {
    uint64_t bitCount = totalBytes_ * 8;
    static const uint8_t kPadding[64] = {0x80};
    size_t padLength = pendingBytes_ < 56 ? 56 - pendingBytes_ : 120 - pendingBytes_;
    Update(kPadding, padLength);
    uint8_t lengthBytes[8];
    StoreBig32(lengthBytes, static_cast<uint32_t>(bitCount >> 32));
    StoreBig32(lengthBytes + 4, static_cast<uint32_t>(bitCount));
    Update(lengthBytes, 8);
    for (int i = 0; i < 5; ++i) StoreBig32(digest_ + 4 * i, state_[i]);
    return digest_;
}

const uint8_t* SHA1::Compute(const void* buffer, size_t length) {
    Reset();
    Update(buffer, length);
    return Finish();
}

const uint8_t* SHA1::Compute(const std::string& text) { return Compute(text.data(), text.size()); }

std::string SHA1::GetDigestBytes() const {
    return std::string(reinterpret_cast<const char*>(digest_), kDigestSize);
}

std::string SHA1::ToHexString(bool upperCase) const { return HexEncode(digest_, kDigestSize, upperCase); }

}  // namespace core::common
