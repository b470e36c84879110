#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace core::supernode {

// The line that opens each chunk of a chunked body (RFC 9112 section 7.1):
// the data size in hexadecimal, then, after optional blanks, extensions
// behind ";", which nothing here uses and which are skipped as the RFC
// asks of a recipient. Anything else on the line is a framing error, never
// a guess at a size.
struct HttpChunkHead {
    enum class Status {
        kIncomplete,  // no line end yet: wait for more
        kInvalid,     // no digit, a stray character, or a line past kMaxLineSize
        kTooLarge,    // the size passes the bound the caller gave
        kRead,
    };
    // Longest size line read, extensions and line end included (bytes).
    static constexpr size_t kMaxLineSize = 4096;

    int64_t size = 0;       // the chunk's data bytes
    size_t lineLength = 0;  // the size line with its line end
    std::string_view line;  // the size line without its line end, for log lines

    // Reads the size line at the front of received. Lines end with CR LF, or
    // a bare LF, as heads may.
    Status Take(std::string_view received, int64_t maxSize);
    // The front of an outside line, safe to print: at most 40 characters,
    // every byte that is not printable ASCII as "?".
    static std::string Shown(std::string_view text);
};

}  // namespace core::supernode
