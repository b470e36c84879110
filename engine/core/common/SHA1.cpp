#include "engine/core/common/SHA1.h"

#include <algorithm>
#include <cstring>

#include "engine/core/common/UrlEncoding.h"

namespace core::common {
namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBig32(const uint8_t* p) {
    uint32_t value;
    memcpy(&value, p, 4);
    return __builtin_bswap32(value);
}

inline void StoreBig32(uint8_t* p, uint32_t value) {
    value = __builtin_bswap32(value);
    memcpy(p, &value, 4);
}

// One round; the message schedule lives in a 16-word ring.
#define SHA1_W(i) (w[(i) & 15] = RotateLeft(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i) & 15], 1))
#define SHA1_ROUND(v, wi, f, k, a, b, c, d, e) \
    e += RotateLeft(a, 5) + (f) + (k) + (wi);  \
    b = RotateLeft(b, 30);
#define SHA1_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F2(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_F3(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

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
    for (; count > 0; --count, blocks += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = LoadBig32(blocks + 4 * i);
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];

        // Five rotating roles avoid moving the working variables each round.
#define R5(first, f, k, wexpr)                                   \
    SHA1_ROUND(0, wexpr(first), f(b, c, d), k, a, b, c, d, e)     \
    SHA1_ROUND(0, wexpr(first + 1), f(a, b, c), k, e, a, b, c, d) \
    SHA1_ROUND(0, wexpr(first + 2), f(e, a, b), k, d, e, a, b, c) \
    SHA1_ROUND(0, wexpr(first + 3), f(d, e, a), k, c, d, e, a, b) \
    SHA1_ROUND(0, wexpr(first + 4), f(c, d, e), k, b, c, d, e, a)
#define SHA1_W0(i) w[i]

        R5(0, SHA1_F1, 0x5A827999, SHA1_W0)
        R5(5, SHA1_F1, 0x5A827999, SHA1_W0)
        R5(10, SHA1_F1, 0x5A827999, SHA1_W0)
        SHA1_ROUND(0, w[15], SHA1_F1(b, c, d), 0x5A827999, a, b, c, d, e)
        SHA1_ROUND(0, SHA1_W(16), SHA1_F1(a, b, c), 0x5A827999, e, a, b, c, d)
        SHA1_ROUND(0, SHA1_W(17), SHA1_F1(e, a, b), 0x5A827999, d, e, a, b, c)
        SHA1_ROUND(0, SHA1_W(18), SHA1_F1(d, e, a), 0x5A827999, c, d, e, a, b)
        SHA1_ROUND(0, SHA1_W(19), SHA1_F1(c, d, e), 0x5A827999, b, c, d, e, a)
        R5(20, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        R5(25, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        R5(30, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        R5(35, SHA1_F2, 0x6ED9EBA1, SHA1_W)
        R5(40, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        R5(45, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        R5(50, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        R5(55, SHA1_F3, 0x8F1BBCDC, SHA1_W)
        R5(60, SHA1_F2, 0xCA62C1D6, SHA1_W)
        R5(65, SHA1_F2, 0xCA62C1D6, SHA1_W)
        R5(70, SHA1_F2, 0xCA62C1D6, SHA1_W)
        R5(75, SHA1_F2, 0xCA62C1D6, SHA1_W)
#undef R5
#undef SHA1_W0

        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
    }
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
