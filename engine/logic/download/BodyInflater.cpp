#include "engine/logic/download/BodyInflater.h"

#include <zlib.h>

#include <algorithm>

namespace logic::download {

namespace {

constexpr int kGzipWindow = MAX_WBITS + 16;
constexpr int kRawWindow = -MAX_WBITS;
// Inflated bytes per inflate call; the output goes straight into the body.
constexpr size_t kOutputStep = 16384;

// A zlib header: method 8 (deflate), a window of at most 32 KiB and a check
// value that makes the two bytes a multiple of 31.
bool IsZlibHeader(unsigned char first, unsigned char second) {
    return (first & 0x0F) == Z_DEFLATED && (first >> 4) <= 7 && (first * 256 + second) % 31 == 0;
}

}  // namespace

struct BodyInflater::Stream {
    z_stream z{};
    ~Stream() { inflateEnd(&z); }
};

BodyInflater::BodyInflater(bool gzip, size_t maxOutput) : gzip_(gzip), maxOutput_(maxOutput) {}

BodyInflater::~BodyInflater() = default;

bool BodyInflater::Feed(const char* data, size_t size, std::string& out) {
    if (error_ != 0) return false;
    if (ended_ || size == 0) return true;
    if (!stream_) {
        if (!gzip_ && head_.empty() && size == 1) {
            head_.assign(data, 1);
            return true;
        }
        const std::string first = head_.empty() ? std::string() : head_ + data[0];
        if (!Begin(first.empty() ? data : first.data(), first.empty() ? size : 2)) return false;
        if (!first.empty()) {
            head_.clear();
            if (!Inflate(first.data(), 1, out)) return false;
        }
    }
    return Inflate(data, size, out);
}

bool BodyInflater::Begin(const char* data, size_t size) {
    int window = kGzipWindow;
    if (!gzip_) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        window = size >= 2 && IsZlibHeader(bytes[0], bytes[1]) ? MAX_WBITS : kRawWindow;
    }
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
    while (!ended_ && (z.avail_in > 0 || z.avail_out == 0)) {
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

bool BodyInflater::Finish() {
    if (error_ == 0 && !ended_) error_ = kTruncated;
    return error_ == 0;
}

}  // namespace logic::download
