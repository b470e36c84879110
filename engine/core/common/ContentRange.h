#pragma once
#include <cstdint>
#include <string>

namespace core::common {

// The "Content-Range" of a partial answer: "bytes first-last/total", or
// "bytes first-last/*" when the server does not know the total.
class ContentRange {
public:
    // False for anything else: another unit, the "bytes */total" of an
    // unsatisfiable range, a value that is no number or does not fit 64
    // bits, last before first, or last at or past a known total.
    static bool Parse(const std::string& header, ContentRange& range);

    int64_t first = -1;
    int64_t last = -1;
    int64_t total = -1;  // -1 for "*"
};

}  // namespace core::common
