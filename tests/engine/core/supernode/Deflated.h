#pragma once
#include <zlib.h>

#include <string>

namespace supernodetest {

// text deflated by zlib itself: window bits 31 for gzip, 15 for zlib, -15
// for bare deflate; flush Z_SYNC_FLUSH leaves the stream open at a byte
// boundary instead of ending it.
inline std::string Deflated(const std::string& text, int windowBits, int flush = Z_FINISH, int level = 9) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace supernodetest
