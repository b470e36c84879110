#include "Classes/Helpers/Extensions/NSDataExtension.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr char kBase32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
// zlib window bits: 15 plus 32 detects a gzip or zlib header; plus 16 writes gzip.
constexpr int kWindowBits = 15;
constexpr int kAutoDetectHeader = 32;
constexpr int kGzipWrapper = 16;
constexpr int kMemoryLevel = 8;
constexpr size_t kDeflateChunk = 16384;

int base32Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

Bytef* bytesOf(const std::string& data) { return reinterpret_cast<Bytef*>(const_cast<char*>(data.data())); }

// Output starts at 1.5 x the input and grows by half the input whenever it
// is full; nullopt on any zlib error, on a cut-off stream or past the limit.
std::optional<std::string> inflateWith(const std::string& data, int windowBits, size_t limit) {
    if (data.empty()) return data;
    z_stream stream{};
    stream.next_in = bytesOf(data);
    stream.avail_in = static_cast<uInt>(data.size());
    if (inflateInit2(&stream, windowBits) != Z_OK) return std::nullopt;
    const size_t growth = std::max<size_t>(data.size() / 2, 1);
    std::string out(std::min(data.size() + growth, limit + 1), '\0');
    bool done = false;
    while (!done) {
        if (stream.total_out >= out.size()) {
            if (out.size() > limit) break;
            out.resize(std::min(out.size() + growth, limit + 1));
        }
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        int status = inflate(&stream, Z_SYNC_FLUSH);
        if (status == Z_STREAM_END)
            done = true;
        else if (status != Z_OK)
            break;
    }
    size_t produced = stream.total_out;
    inflateEnd(&stream);
    if (!done || produced > limit) return std::nullopt;
    out.resize(produced);
    return out;
}

std::optional<std::string> deflateWith(const std::string& data, int windowBits) {
    if (data.empty()) return data;
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    stream.next_in = bytesOf(data);
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out(kDeflateChunk, '\0');
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.total_out >= out.size()) out.resize(out.size() + kDeflateChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = static_cast<uInt>(out.size() - stream.total_out);
        status = deflate(&stream, Z_FINISH);
    }
    size_t produced = stream.total_out;
    deflateEnd(&stream);
    if (status != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace

std::pair<size_t, size_t> NSDataExtension::rangeOfNullTerminatedBytesFrom(const std::string& data, int start) {
    if (start < 0 || static_cast<size_t>(start) >= data.size()) return {kNotFound, 0};
    size_t zero = data.find('\0', static_cast<size_t>(start));
    if (zero == std::string::npos) return {kNotFound, 0};
    return {static_cast<size_t>(start), zero - static_cast<size_t>(start)};
}

std::optional<std::string> NSDataExtension::dataWithBase32String(const std::string& text) {
    size_t tail = text.size() % 8;
    if (tail == 1 || tail == 3 || tail == 6) return std::nullopt;
    std::string out;
    out.reserve(text.size() * 5 / 8);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = base32Value(c);  // also refuses every non-ASCII byte
        if (value < 0) return std::nullopt;
        buffer = (buffer << 5) | static_cast<uint32_t>(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

std::string NSDataExtension::base32String(const std::string& data) {
    std::string out;
    out.reserve((data.size() * 8 + 4) / 5);
    uint32_t buffer = 0;
    int bits = 0;
    for (unsigned char byte : data) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out.push_back(kBase32Alphabet[(buffer >> bits) & 0x1F]);
        }
    }
    if (bits > 0) out.push_back(kBase32Alphabet[(buffer << (5 - bits)) & 0x1F]);
    return out;
}

std::string NSDataExtension::encodeCOBS(const std::string& data) {
    if (data.empty()) return data;
    std::string out;
    out.reserve(data.size() + data.size() / 254 + 2);
    size_t codeAt = 0;
    out.push_back('\0');
    unsigned code = 1;
    auto closeBlock = [&] {
        out[codeAt] = static_cast<char>(code);
        codeAt = out.size();
        out.push_back('\0');
        code = 1;
    };
    for (char byte : data) {
        if (byte == '\0') {
            closeBlock();
            continue;
        }
        out.push_back(byte);
        if (++code == 0xFF) closeBlock();
    }
    out[codeAt] = static_cast<char>(code);
    out.push_back('\0');
    return out;
}

std::optional<std::string> NSDataExtension::decodeCOBS(const std::string& data) {
    if (data.empty()) return data;
    std::string out;
    out.reserve(data.size());
    size_t at = 0;
    while (at < data.size() && data[at] != '\0') {
        unsigned code = static_cast<unsigned char>(data[at]);
        size_t blockEnd = at + code;
        if (blockEnd > data.size()) return std::nullopt;
        for (size_t i = at + 1; i < blockEnd; ++i) {
            if (data[i] == '\0') return std::nullopt;
            out.push_back(data[i]);
        }
        at = blockEnd;
        bool lastBlock = at >= data.size() || data[at] == '\0';
        if (code != 0xFF && !lastBlock) out.push_back('\0');
    }
    return out;
}

std::optional<std::string> NSDataExtension::zlibInflate(const std::string& data, size_t limit) {
    return inflateWith(data, kWindowBits, limit);
}

std::optional<std::string> NSDataExtension::gzipInflate(const std::string& data, size_t limit) {
    return inflateWith(data, kWindowBits + kAutoDetectHeader, limit);
}

std::optional<std::string> NSDataExtension::zlibDeflate(const std::string& data) {
    return deflateWith(data, kWindowBits);
}

std::optional<std::string> NSDataExtension::gzipDeflate(const std::string& data) {
    return deflateWith(data, kWindowBits + kGzipWrapper);
}

uint32_t NSDataExtension::crc32(const std::string& data) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const Bytef* bytes = reinterpret_cast<const Bytef*>(data.data());
    size_t left = data.size();
    while (left > 0) {
        uInt chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
        crc = ::crc32(crc, bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    return static_cast<uint32_t>(crc);
}
