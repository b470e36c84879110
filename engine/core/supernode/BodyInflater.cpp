#include "engine/core/supernode/BodyInflater.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <string_view>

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
    std::string_view input(data, size);
    return Inflate(input, out, std::numeric_limits<size_t>::max());
}

bool BodyInflater::Inflate(std::string_view& input, std::string& out, size_t budget) {
    if (error_ != 0) return false;
    if (!stream_ && !Begin(input, out)) return error_ == 0;
    const size_t start = out.size();
    while (!input.empty() || holdsOutput_) {
        const size_t made = out.size() - start;
        if (made >= budget) return true;
        if (!Step(input, out, budget - made)) return false;
    }
    return true;
}

bool BodyInflater::Begin(std::string_view& input, std::string& out) {
    if (input.empty()) return false;
    if (head_.empty() && input.size() == 1) {
        head_.assign(input);
        input.remove_prefix(1);
        return false;
    }
    const auto first = static_cast<unsigned char>(head_.empty() ? input[0] : head_[0]);
    const auto second = static_cast<unsigned char>(head_.empty() ? input[1] : input[0]);
    gzip_ = IsGzipMagic(first, second);
    const int window = gzip_ ? kGzipWindow : IsZlibHeader(first, second) ? MAX_WBITS : kRawWindow;
    stream_ = std::make_unique<Stream>();
    const int result = inflateInit2(&stream_->z, window);
    if (result != Z_OK) {
        stream_.reset();
        error_ = result;
        return false;
    }
    if (head_.empty()) return true;
    std::string_view held(head_);
    const bool inflated = Step(held, out, std::numeric_limits<size_t>::max());
    head_.clear();
    return inflated;
}

bool BodyInflater::Step(std::string_view& input, std::string& out, size_t budget) {
    if (ended_) {
        holdsOutput_ = false;
        if (input.empty()) return true;
        if (!NextMember()) return false;
    }
    const size_t allowed = std::min({input.size(), maxInput_ - taken_, kInputStep});
    if (allowed == 0 && !input.empty()) {
        error_ = kInputLimitExceeded;
        return false;
    }
    z_stream& z = stream_->z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(allowed);
    // One byte past the bound is asked for, so that reaching it is told
    // apart from passing it.
    const size_t step = std::min({kOutputStep, budget, maxOutput_ - produced_ + 1});
    const size_t start = out.size();
    out.resize(start + step);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + start);
    z.avail_out = static_cast<uInt>(step);
    const int result = inflate(&z, Z_NO_FLUSH);
    const size_t used = allowed - z.avail_in;
    input.remove_prefix(used);
    taken_ += used;
    const size_t got = step - z.avail_out;
    out.resize(start + got);
    produced_ += got;
    holdsOutput_ = result == Z_OK && z.avail_out == 0;
    if (produced_ > maxOutput_) {
        out.resize(out.size() - (produced_ - maxOutput_));
        error_ = kOutputLimitExceeded;
    } else if (result == Z_STREAM_END) {
        ended_ = true;
    } else if (result == Z_NEED_DICT) {
        error_ = Z_DATA_ERROR;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
        error_ = result;
    } else if (used == 0 && got == 0 && !input.empty()) {
        // Input at hand and room to write, and zlib went no further: it
        // never will.
        error_ = Z_DATA_ERROR;
    }
    return error_ == 0;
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
