#pragma once
#include <cstdint>
#include <string>

namespace core::common {

// The first range of a "Range: bytes=..." request header: "a-b", "a-" or
// "-n" (the last n bytes). Offsets are 64-bit, so a range far past the end
// of a body is recognised as such instead of wrapping onto its first bytes.
class ByteRange {
public:
    // What a range selects in a body of a known size; first and last are
    // byte offsets, both included.
    struct Span {
        int64_t first = 0;
        int64_t last = -1;
        int64_t Length() const { return last - first + 1; }
    };

    // False for a header that does not parse (another unit, no "-", a value
    // that is not a number or does not fit 64 bits, or last before first):
    // such a header is ignored and the whole body is answered.
    static bool Parse(const std::string& header, ByteRange& range);

    // False when the range selects no byte of a size-byte body (it starts
    // past the end, or asks for the last 0 bytes): the answer is 416 with
    // "Content-Range: bytes */size".
    bool Resolve(int64_t size, Span& span) const;

    int64_t first = -1;         // -1 in a suffix range
    int64_t last = -1;          // -1 when open-ended
    int64_t suffixLength = -1;  // the n of "-n", else -1
};

}  // namespace core::common
