#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "apps/demo-service/DemoRequest.h"

namespace demo {

// Answers a GET or HEAD for a media file with the part its "Range" header
// asks for: 206 with Content-Range for one satisfiable range, 416 with
// "Content-Range: bytes */size" when the range starts past the end, and the
// whole file (200) when there is no header, several ranges, or a header that
// does not parse (which HTTP says to ignore).
class ByteRangeReply {
public:
    // First and last byte, both included, inside a file of a known size.
    struct Span {
        uint64_t first = 0;
        uint64_t last = 0;
    };
    enum class Outcome { Whole, Partial, Unsatisfiable };
    struct Decision {
        Outcome outcome = Outcome::Whole;
        Span span;
    };

    // Reads one "bytes=a-b", "bytes=a-" or "bytes=-n" against size.
    static Decision decide(const std::optional<std::string>& rangeHeader, uint64_t size);

    static DemoResponse make(const DemoRequest& request, const std::string& file, const std::string& contentType);
};

}  // namespace demo
