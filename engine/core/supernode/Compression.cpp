#include "engine/core/supernode/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace core::supernode {

namespace {

constexpr std::size_t kChunk = 16384;
// Window bits: 15 plus 32 lets inflate detect a gzip or zlib header; a
// negative value means a raw deflate stream without header or trailer.
constexpr int kAutoDetectWindow = 15 + 32;
constexpr int kRawWindow = -15;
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

// Runs inflate over the whole input. Only a stream that reaches its end
// counts as success: input that runs out first is a truncated body.
int inflateAll(z_stream& stream, const char* data, std::size_t len, std::string& out, std::size_t maxOutput) {
    unsigned char buffer[kChunk];
    std::size_t offset = 0;
    for (;;) {
        if (stream.avail_in == 0 && offset < len) {
            const std::size_t take = std::min<std::size_t>(len - offset, 1u << 30);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + offset));
            stream.avail_in = static_cast<uInt>(take);
            offset += take;
        }
        stream.next_out = buffer;
        stream.avail_out = kChunk;
        const int rc = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = kChunk - stream.avail_out;
        if (produced > maxOutput - out.size()) {
            out.append(reinterpret_cast<char*>(buffer), maxOutput - out.size());
            return Z_MEM_ERROR;
        }
        out.append(reinterpret_cast<char*>(buffer), produced);
        if (rc == Z_STREAM_END) return Z_OK;
        if (rc == Z_NEED_DICT) return Z_DATA_ERROR;
        if (rc != Z_OK && rc != Z_BUF_ERROR) return rc;
        const bool inputLeft = stream.avail_in > 0 || offset < len;
        if (!inputLeft && stream.avail_out > 0) return Z_BUF_ERROR;
    }
}

int inflateWithWindow(int windowBits, const char* data, std::size_t len, std::string& out, std::size_t maxOutput) {
    z_stream stream{};
    int rc = inflateInit2(&stream, windowBits);
    if (rc != Z_OK) return rc;
    rc = inflateAll(stream, data, len, out, maxOutput);
    inflateEnd(&stream);
    return rc;
}

}  // namespace

int Compression::GzipCompress(const char* data, std::size_t len, std::string& out, int level, bool gzip) {
    out.clear();
    if (len == 0) return Z_OK;
    z_stream stream{};
    int rc = gzip ? deflateInit2(&stream, level, Z_DEFLATED, kRawWindow, kGzipMemoryLevel, Z_DEFAULT_STRATEGY)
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

int Compression::GzipDecompress(const char* data, std::size_t len, std::string& out, bool autoDetect,
                                std::size_t maxOutput) {
    out.clear();
    if (len == 0) return Z_OK;
    const int rc = inflateWithWindow(autoDetect ? kAutoDetectWindow : MAX_WBITS, data, len, out, maxOutput);
    if (rc != Z_DATA_ERROR) return rc;
    // Servers that answer "deflate" often send a bare deflate stream without
    // the zlib header; give the body one more try as such.
    out.clear();
    return inflateWithWindow(kRawWindow, data, len, out, maxOutput);
}

}  // namespace core::supernode
