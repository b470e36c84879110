#include "engine/core/supernode/Bitmap.h"

namespace core::supernode {

Bitmap::Bitmap() = default;
Bitmap::~Bitmap() = default;

bool Bitmap::Test(int64_t pieceId) const {
    const int64_t bit = pieceId % kBitCount;
    if (bit < 0) return false;
    const size_t byte = static_cast<size_t>(bit / 8);
    if (byte >= bits.size()) return false;
    return (static_cast<unsigned char>(bits[byte]) >> (bit % 8)) & 1;
}

bool Bitmap::Set(int64_t pieceId) {
    const int64_t bit = pieceId % kBitCount;
    if (bit < 0) return false;
    const size_t byte = static_cast<size_t>(bit / 8);
    if (byte >= bits.size()) bits.resize(byte + 1, '\0');
    const unsigned char mask = static_cast<unsigned char>(1u << (bit % 8));
    const bool wasSet = static_cast<unsigned char>(bits[byte]) & mask;
    bits[byte] = static_cast<char>(static_cast<unsigned char>(bits[byte]) | mask);
    return wasSet;
}

bool Bitmap::Clear(int64_t pieceId) {
    const bool wasSet = Test(pieceId);
    if (wasSet) {
        const int64_t bit = pieceId % kBitCount;
        const size_t byte = static_cast<size_t>(bit / 8);
        bits[byte] = static_cast<char>(static_cast<unsigned char>(bits[byte]) & ~(1u << (bit % 8)));
    }
    return wasSet;
}

void Bitmap::Reset(bool keepSize) {
    if (keepSize) {
        bits.assign(bits.size(), '\0');
    } else {
        bits.clear();
    }
}

}  // namespace core::supernode
