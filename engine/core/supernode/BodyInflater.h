#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace core::supernode {

// Inflates an HTTP body, whole or part by part as it arrives. The framing
// is read from the first two bytes, whatever coding the server named: gzip,
// a zlib stream, or bare deflate (which many servers send as "deflate"). A
// gzip body is a series of members (RFC 1952 section 2.2), each read in
// turn; any other byte after the end of the compressed stream (after the
// last gzip member) fails the body. Output past maxOutput bytes fails the
// body, and so does compressed input past what any body within that bound
// can take, counted over every member: a few kilobytes cannot grow the
// engine by gigabytes, nor can an endless stream keep its request going for
// ever.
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
    // body is corrupt or past a limit; later calls then do nothing.
    bool Feed(const char* data, size_t size, std::string& out);
    // The same in a bounded step, for a caller that must not hold its thread
    // for long: appends at most about budget inflated bytes to out and drops
    // the compressed bytes it took from the front of input. The step is
    // over when input is left, or HoldsOutput() says zlib holds more of
    // what it took: the caller goes on in a later step.
    bool Inflate(std::string_view& input, std::string& out, size_t budget);
    // The last step filled its output: more may come without more input.
    bool HoldsOutput() const { return holdsOutput_; }
    // The bytes fed so far end where a compressed stream (a gzip member)
    // ends: the body is whole if nothing follows.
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

    // Reads the framing from the first two bytes, holding a first byte
    // alone until the second comes. False while it cannot start.
    bool Begin(std::string_view& input, std::string& out);
    // One call of zlib: at most kOutputStep bytes, and no more than budget.
    bool Step(std::string_view& input, std::string& out, size_t budget);
    // Readies the stream for bytes after its end: the next gzip member.
    bool NextMember();

    const size_t maxOutput_;
    const size_t maxInput_;
    std::unique_ptr<Stream> stream_;
    std::string head_;  // a first byte alone, until the second shows the framing
    size_t produced_ = 0;
    size_t taken_ = 0;  // compressed bytes fed so far
    bool gzip_ = false;
    bool ended_ = false;
    bool holdsOutput_ = false;
    int error_ = 0;
};

}  // namespace core::supernode
