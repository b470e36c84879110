// Feeds one input to the download client's inflater as a server's body would
// arrive: the first byte picks the coding (even: gzip, odd: deflate, wrapped
// or raw by what follows), the second the size of the parts the rest comes
// in. A small output limit lets the limit path run as often as the others.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/logic/download/BodyInflater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    constexpr size_t kLimit = 1 << 20;
    logic::download::BodyInflater inflater(data[0] % 2 == 0, kLimit);
    const size_t part = data[1] + 1u;
    std::string out;
    const char* body = reinterpret_cast<const char*>(data + 2);
    const size_t length = size - 2;
    for (size_t at = 0; at < length; at += part) {
        if (!inflater.Feed(body + at, std::min(part, length - at), out)) break;
    }
    const bool whole = inflater.Finish();
    if (out.size() > kLimit) __builtin_trap();
    if (whole && inflater.Error() != 0) __builtin_trap();
    return 0;
}
