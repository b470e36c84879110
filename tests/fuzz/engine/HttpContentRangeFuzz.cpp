// Reads one input as a partial answer's "Content-Range". What it accepts must
// hold together (first <= last, last before a known total) and read the same
// again once written back in the header's own form.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/common/ContentRange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::ContentRange;
    ContentRange range;
    if (!ContentRange::Parse(std::string(reinterpret_cast<const char*>(data), size), range)) return 0;
    if (range.first < 0 || range.last < range.first || (range.total != -1 && range.last >= range.total))
        __builtin_trap();
    const std::string written = "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
                                (range.total == -1 ? std::string("*") : std::to_string(range.total));
    ContentRange again;
    if (!ContentRange::Parse(written, again) || again.first != range.first || again.last != range.last ||
        again.total != range.total)
        __builtin_trap();
    return 0;
}
