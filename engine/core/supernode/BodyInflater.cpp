#include "engine/core/supernode/BodyInflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace core::supernode {

namespace {

constexpr int kGzipWindow = MAX_WBITS + 16;
constexpr int kRawWindow = -MAX_WBITS;
// Inflated bytes per inflate call; the output goes straight into the body.
constexpr size_t kOutputStep = 16384;
// Compressed bytes per inflate call: what zlib's 32-bit count can hold.
constexpr size_t kInputStep = size_t{1} << 30;
// A gzip header may carry a name, a comment and extra fields besides its
// ten fixed bytes; no server's body needs more room for them than this.
constexpr size_t kGzipHeaderRoom = 65536;

bool IsGzipMagic(unsigned char first, unsigned char second) { return first == 0x1F && second == 0x8B; }

// A zlib header: method 8 (deflate), a window of at most 32 KiB and a check
// value that makes the two bytes a multiple of 31. A bare deflate stream
// cannot start this way unless its encoder wrote padding bits of one.
bool IsZlibHeader(unsigned char first, unsigned char second) {
    return (first & 0x0F) == Z_DEFLATED && (first >> 4) <= 7 && (first * 256 + second) % 31 == 0;
}

}  // namespace

struct BodyInflater::Stream {
    z_stream z{};
    ~Stream() { inflateEnd(&z); }
};

BodyInflater::BodyInflater(size_t maxOutput) : maxOutput_(maxOutput), maxInput_(MaxInputFor(maxOutput)) {}

BodyInflater::~BodyInflater() = default;

size_t BodyInflater::MaxInputFor(size_t maxOutput) {
    if (maxOutput > std::numeric_limits<uLong>::max() / 2) return std::numeric_limits<size_t>::max();
    return static_cast<size_t>(compressBound(static_cast<uLong>(maxOutput))) + kGzipHeaderRoom;
}

std::string BodyInflater::LimitClause(int error, size_t maxOutput) {
    if (error == kOutputLimitExceeded) return ", limit(inflated " + std::to_string(maxOutput) + " bytes)";
    if (error == kInputLimitExceeded) return ", limit(compressed " + std::to_string(MaxInputFor(maxOutput)) + " bytes)";
    return "";
}

bool BodyInflater::Feed(const char* data, size_t size, std::string& out) {
    if (error_ != 0) return false;
    if (size == 0) return true;
    const size_t allowed = std::min(size, maxInput_ - taken_);
    taken_ += allowed;
    for (size_t at = 0; at < allowed; at += kInputStep) {
        if (!Take(data + at, std::min(kInputStep, allowed - at), out)) return false;
    }
    if (allowed == size) return true;
    error_ = kInputLimitExceeded;
    return false;
}

bool BodyInflater::Take(const char* data, size_t size, std::string& out) {
    if (size == 0) return true;
    if (!stream_) {
        if (head_.empty() && size == 1) {
            head_.assign(data, 1);
            return true;
        }
        const std::string firstTwo = head_.empty() ? std::string(data, 2) : head_ + data[0];
        if (!Begin(firstTwo.data())) return false;
        if (!head_.empty()) {
            head_.clear();
            if (!Inflate(firstTwo.data(), 1, out)) return false;
        }
    }
    return Inflate(data, size, out);
}

bool BodyInflater::Begin(const char* firstTwo) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(firstTwo);
    gzip_ = IsGzipMagic(bytes[0], bytes[1]);
    const int window = gzip_ ? kGzipWindow : IsZlibHeader(bytes[0], bytes[1]) ? MAX_WBITS : kRawWindow;
    stream_ = std::make_unique<Stream>();
    const int result = inflateInit2(&stream_->z, window);
    if (result == Z_OK) return true;
    stream_.reset();
    error_ = result;
    return false;
}

bool BodyInflater::Inflate(const char* data, size_t size, std::string& out) {
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z.avail_in = static_cast<uInt>(size);
    while (z.avail_in > 0 || (!ended_ && z.avail_out == 0)) {
        if (ended_ && !NextMember()) return false;
        // One byte past the bound is asked for, so that reaching it is told
        // apart from passing it.
        const size_t step = std::min(kOutputStep, maxOutput_ - produced_ + 1);
        const size_t start = out.size();
        out.resize(start + step);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
        z.avail_out = static_cast<uInt>(step);
        const int result = inflate(&z, Z_NO_FLUSH);
        const size_t got = step - z.avail_out;
        out.resize(start + got);
        produced_ += got;
        if (produced_ > maxOutput_) {
            out.resize(out.size() - (produced_ - maxOutput_));
            error_ = kOutputLimitExceeded;
            return false;
        }
        if (result == Z_STREAM_END) {
            ended_ = true;
        } else if (result == Z_NEED_DICT) {
            error_ = Z_DATA_ERROR;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            error_ = result;
        } else if (result == Z_BUF_ERROR || (got == 0 && z.avail_in == 0)) {
            break;  // everything given is taken; the rest of the body follows
        }
        if (error_ != 0) return false;
    }
    return true;
}

// Only gzip chains streams. Any byte after the end of a zlib or bare deflate
// stream is corrupt; after a gzip member, zlib itself refuses bytes that do
// not open another member's header.
bool BodyInflater::NextMember() {
    if (!gzip_ || inflateReset(&stream_->z) != Z_OK) {
        error_ = Z_DATA_ERROR;
        return false;
    }
    ended_ = false;
    return true;
}

bool BodyInflater::Finish() {
    if (error_ == 0 && !ended_) error_ = kTruncated;
    return error_ == 0;
}

}  // namespace core::supernode
