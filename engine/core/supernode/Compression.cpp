#include "engine/core/supernode/Compression.h"

#include "engine/core/supernode/BodyInflater.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace core::supernode {

namespace {

constexpr std::size_t kChunk = 16384;
// Window bits of a raw deflate stream, without header or trailer.
constexpr int kBareDeflateWindow = -15;
constexpr int kGzipMemoryLevel = 9;
constexpr unsigned char kGzipHeader[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0x03};

void appendLittleEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Feeds the whole input through deflate, finishing on the last chunk.
int deflateAll(z_stream& stream, const char* data, std::size_t len, std::string& out) {
    unsigned char buffer[kChunk];
    std::size_t offset = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const std::size_t take = std::min(kChunk, len - offset);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offset));
        stream.avail_in = static_cast<uInt>(take);
        offset += take;
        const int flush = offset >= len ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = buffer;
            stream.avail_out = kChunk;
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR) return rc;
            out.append(reinterpret_cast<char*>(buffer), kChunk - stream.avail_out);
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH && rc != Z_STREAM_END) return Z_BUF_ERROR;
    }
    return Z_OK;
}

}  // namespace

int Compression::GzipCompress(const char* data, std::size_t len, std::string& out, int level, bool gzip) {
    out.clear();
    if (len == 0) return Z_OK;
    z_stream stream{};
    int rc = gzip ? deflateInit2(&stream, level, Z_DEFLATED, kBareDeflateWindow, kGzipMemoryLevel, Z_DEFAULT_STRATEGY)
                  : deflateInit(&stream, level);
    if (rc != Z_OK) return rc;
    if (gzip) out.append(reinterpret_cast<const char*>(kGzipHeader), sizeof kGzipHeader);
    rc = deflateAll(stream, data, len, out);
    deflateEnd(&stream);
    if (rc != Z_OK) return rc;
    if (gzip) {
        std::uint32_t crc = 0;
        for (std::size_t offset = 0; offset < len; offset += kChunk) {
            const std::size_t take = std::min(kChunk, len - offset);
            crc = static_cast<std::uint32_t>(
                crc32(crc, reinterpret_cast<const Bytef*>(data + offset), static_cast<uInt>(take)));
        }
        appendLittleEndian32(out, crc);
        appendLittleEndian32(out, static_cast<std::uint32_t>(len & 0xFFFFFFFFu));
    }
    return Z_OK;
}

int Compression::GzipDecompress(const char* data, std::size_t len, std::string& out, std::size_t maxOutput) {
    out.clear();
    if (len == 0) return Z_OK;
    BodyInflater inflater(maxOutput);
    if (inflater.Feed(data, len, out) && inflater.Finish()) return Z_OK;
    return inflater.Error();
}

}  // namespace core::supernode
