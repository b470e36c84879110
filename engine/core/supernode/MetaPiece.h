#pragma once
#include <cstddef>
#include <cstdint>

namespace json {
class Value;
}

namespace core::supernode {

// The unit requested from CDN nodes and peers, verified and stored. A piece
// lives by value in its segment's piece list. Times are engine microseconds.
class MetaPiece {
public:
    static constexpr int32_t kTypeTn = 0;
    static constexpr int32_t kTypePn = 1;

    MetaPiece();
    // Plain data, so that a segment's thousands of pieces copy and go away
    // as one block of memory.
    ~MetaPiece() = default;
    MetaPiece(const MetaPiece&) = default;
    MetaPiece& operator=(const MetaPiece&) = default;

    // The 16-bit fold check over words sampled every 47 bytes.
    bool Verify(const char* data, size_t length) const;
    // CRC-32 of the whole data against the stored checksum.
    bool VerifyCrc32(const char* data, size_t length) const;
    const char* GetTypeName() const;
    void ToJson(json::Value& out) const;
    static bool LessByOffset(const MetaPiece& a, const MetaPiece& b);

    int64_t id = 0;  // TN and PN pieces count ids separately
    int32_t type = kTypeTn;
    int32_t key = 0;     // KEY= of a TN piece
    int32_t offset = 0;  // bytes from the start of the segment
    int32_t size = 0;    // bytes; 0 or less: unknown, never checked
    bool wild = false;   // no checksum known: every check passes
    uint32_t checksum = 0;
    int64_t index = 0;       // position in the segment's piece list
    int32_t randomRank = 0;  // 0..99, spreads requests among peers
    int32_t transferDepth = 0;
    int32_t receiveProtocol = 0;   // protocol type number of the delivering session
    int32_t shareInRanges = 0;     // peers whose announced ranges hold this piece
    bool receiveByStable = false;  // pending at a CDN session
    bool receiveByOther = false;   // pending at a P2P peer
    int64_t receivePeer = 0;
    int64_t receiveStartTime = 0;  // 0: not requested
    int64_t leftToPeersUntil = 0;  // a peer holds it: the CDN waits until then; 0: not left to peers
    int64_t playedTime = 0;
    int64_t completedTime = 0;  // 0 or less: not complete
};

}  // namespace core::supernode
