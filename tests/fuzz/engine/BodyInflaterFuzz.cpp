// Feeds one input to the engine's inflater as a server's body would arrive:
// the first byte picks the output bound (even: 1 MiB, odd: 4 KiB, so the
// bound is hit as often as the other ends), the second the size of the
// parts the rest comes in. The framing is the inflater's own guess.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/supernode/BodyInflater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t limit = data[0] % 2 == 0 ? size_t{1} << 20 : 4096;
    core::supernode::BodyInflater inflater(limit);
    const size_t part = data[1] + 1u;
    std::string out;
    const char* body = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;
    bool failed = false;
    for (size_t at = 0; at < length && !failed; at += part) {
        failed = !inflater.Feed(body + at, std::min(part, length - at), out);
    }
    const bool ended = inflater.Ended();
    const bool whole = inflater.Finish();
    if (out.size() > limit) __builtin_trap();
    if (whole != (ended && !failed) || whole != (inflater.Error() == 0)) __builtin_trap();
    return 0;
}
