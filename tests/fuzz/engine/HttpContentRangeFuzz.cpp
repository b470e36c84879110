// Reads one input as a partial answer's "Content-Range". What it accepts must
// hold together (first <= last, last before a known total) and read the same
// again once written back in the header's own form, and continue the bytes
// before its first one for a download that holds no version.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/common/ContentRange.h"
#include "engine/core/common/FileVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::ContentRange;
    const std::string header(reinterpret_cast<const char*>(data), size);
    ContentRange range;
    const bool parsed = ContentRange::Parse(header, range);
    const core::common::FileVersion::Headers answer{{"content-range", header}};
    if (parsed != core::common::FileVersion().ContinuedBy(answer, range.first, range.total)) __builtin_trap();
    if (!parsed) return 0;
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
