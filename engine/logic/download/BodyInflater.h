#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace logic::download {

// Inflates an HTTP body part by part as it arrives: "gzip", or "deflate" with
// or without the zlib wrapper (servers send both; the first two bytes tell
// which). Output past maxOutput bytes fails the body, so a few kilobytes of
// compressed input cannot grow the engine by gigabytes.
class BodyInflater {
public:
    // The zlib codes of Error() besides zlib's own.
    static constexpr int kOutputLimitExceeded = -4;  // Z_MEM_ERROR
    static constexpr int kTruncated = -5;            // Z_BUF_ERROR

    BodyInflater(bool gzip, size_t maxOutput);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Appends what size compressed bytes inflate to, to out. False once the
    // body is corrupt or too large; later calls then do nothing. Bytes after
    // the end of the compressed stream are ignored.
    bool Feed(const char* data, size_t size, std::string& out);
    // Ends the body: true when the compressed stream was complete and nothing
    // failed; otherwise Error() says why.
    bool Finish();
    // 0, or the zlib code of the failure (negative).
    int Error() const { return error_; }

private:
    struct Stream;

    bool Begin(const char* data, size_t size);
    bool Inflate(const char* data, size_t size, std::string& out);

    const bool gzip_;
    const size_t maxOutput_;
    std::unique_ptr<Stream> stream_;
    std::string head_;  // the first byte of a deflate body, until the second shows its wrapping
    size_t produced_ = 0;
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace logic::download
