#pragma once
#include <cstddef>
#include <string>

namespace core::supernode {

// zlib helpers for HTTP bodies: gzip or zlib deflate on the way out, gzip,
// zlib or raw deflate on the way in (through BodyInflater). Results are 0 or
// a zlib error code, or one of BodyInflater's own.
class Compression {
public:
    // Largest answer body the engine's HTTP client holds (bytes), received
    // or inflated; the default bound of an inflate.
    static constexpr std::size_t kMaxResponseBodySize = 67108864;

    // Compresses len bytes into out. With gzip set the output is a gzip
    // member (10-byte header, raw deflate, CRC-32 and length trailer);
    // otherwise a zlib stream at the given level. Empty input gives 0 and an
    // empty output, without any header.
    static int GzipCompress(const char* data, std::size_t len, std::string& out, int level, bool gzip);

    // Inflates a whole gzip, zlib or raw deflate body, the framing read from
    // its first bytes. Succeeds only when the compressed stream is complete:
    // a corrupt body returns Z_DATA_ERROR (-3), a truncated one Z_BUF_ERROR
    // (-5), output beyond maxOutput bytes BodyInflater::kOutputLimitExceeded.
    // On failure out holds what was inflated so far (at most maxOutput bytes).
    static int GzipDecompress(const char* data, std::size_t len, std::string& out,
                              std::size_t maxOutput = kMaxResponseBodySize);
};

}  // namespace core::supernode
