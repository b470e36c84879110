#pragma once
#include <cstdint>
#include <string>

namespace core::supernode {

// The pieces a peer announced, one bit per piece id. Ids fold onto 80000 bits
// (id mod 80000), so the bitmap never grows past 10000 bytes; negative ids
// address nothing.
class Bitmap {
public:
    static constexpr int64_t kBitCount = 80000;

    Bitmap();
    virtual ~Bitmap();

    bool Test(int64_t pieceId) const;
    // Sets the id's bit; returns whether it was set before.
    bool Set(int64_t pieceId);
    // Clears the id's bit; returns whether it was set before.
    bool Clear(int64_t pieceId);
    // keepSize: clear every bit but keep the length; otherwise drop all bytes.
    void Reset(bool keepSize);

    // Byte n holds bits 8n..8n+7, least significant bit first.
    std::string bits;
};

}  // namespace core::supernode
