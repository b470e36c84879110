#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace core::supernode {

// Inflates an HTTP body, whole or part by part as it arrives. The framing
// is read from the first two bytes, whatever coding the server named: a
// gzip member, a zlib stream, or bare deflate (which many servers send as
// "deflate"). Output past maxOutput bytes fails the body, and so does
// compressed input past what any body within that bound can take: a few
// kilobytes cannot grow the engine by gigabytes, nor can an endless stream
// keep its request going for ever.
class BodyInflater {
public:
    // Error() codes of our own, apart from zlib's (which run from 2 to -6).
    static constexpr int kOutputLimitExceeded = -100;
    static constexpr int kInputLimitExceeded = -101;
    // zlib's Z_BUF_ERROR: the body stopped before its compressed stream ended.
    static constexpr int kTruncated = -5;

    explicit BodyInflater(size_t maxOutput);
    ~BodyInflater();
    BodyInflater(const BodyInflater&) = delete;
    BodyInflater& operator=(const BodyInflater&) = delete;

    // Appends what size compressed bytes inflate to, to out. False once the
    // body is corrupt or past a limit; later calls then do nothing. Bytes
    // after the end of the compressed stream are ignored.
    bool Feed(const char* data, size_t size, std::string& out);
    // The compressed stream has reached its end: the body is whole.
    bool Ended() const { return ended_; }
    // Ends the body: true when the compressed stream was complete and nothing
    // failed; otherwise Error() says why.
    bool Finish();
    // 0, or the code of the failure (negative).
    int Error() const { return error_; }

    // The most compressed bytes a body inflating to maxOutput bytes can
    // take: deflate's worst case, plus room for a gzip header's own fields.
    static size_t MaxInputFor(size_t maxOutput);
    // Names the bound an error hit, as a clause for a log line
    // (", limit(inflated 67108864 bytes)"); empty for other errors.
    static std::string LimitClause(int error, size_t maxOutput);

private:
    struct Stream;

    bool Take(const char* data, size_t size, std::string& out);
    bool Begin(const char* firstTwo);
    bool Inflate(const char* data, size_t size, std::string& out);

    const size_t maxOutput_;
    const size_t maxInput_;
    std::unique_ptr<Stream> stream_;
    std::string head_;  // a first byte alone, until the second shows the framing
    size_t produced_ = 0;
    size_t taken_ = 0;  // compressed bytes fed so far
    bool ended_ = false;
    int error_ = 0;
};

}  // namespace core::supernode
