#include "engine/core/common/SHA1.h"

#include <algorithm>
#include <cstring>

#include "engine/core/common/Sha1Blocks.h"
#include "platform/foundation/Hex.h"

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
    buffer_.Reset();
}

void SHA1::ProcessBlocks(void* self, const uint8_t* blocks, size_t count) {
    BestSha1Blocks()(static_cast<SHA1*>(self)->state_, blocks, count);
}

void SHA1::Update(const void* buffer, size_t length) { buffer_.Update(buffer, length); }

const uint8_t* SHA1::Finish() {
    buffer_.Finish(true);
    for (int i = 0; i < 5; ++i) StoreBig32(digest_ + 4 * i, state_[i]);
    return digest_;
}

const uint8_t* SHA1::Compute(const void* buffer, size_t length) {
    Reset();
    Update(buffer, length);
    return Finish();
}

const uint8_t* SHA1::Compute(const std::string& text) { return Compute(text.data(), text.size()); }

std::string SHA1::GetDigestBytes() const { return std::string(reinterpret_cast<const char*>(digest_), kDigestSize); }

std::string SHA1::ToHexString(bool upperCase) const { return foundation::Hex::encode(digest_, kDigestSize, upperCase); }

}  // namespace core::common
