#include "engine/core/common/Base64.h"

#include <cstdint>

namespace core::common {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

uint32_t SextetOf(char ch) {
    if (ch >= 'A' && ch <= 'Z') return static_cast<uint32_t>(ch - 'A');
    if (ch >= 'a' && ch <= 'z') return static_cast<uint32_t>(ch - 'a' + 26);
    if (ch >= '0' && ch <= '9') return static_cast<uint32_t>(ch - '0' + 52);
    if (ch == '+') return 62;
    if (ch == '/') return 63;
    return 0;
}

size_t EncodedSize(size_t length) { return (length + 2) / 3 * 4; }

// The decoded size of text without writing: the same walk as the decoder.
size_t DecodedSize(const char* text, size_t length) {
    size_t size = 0;
    for (size_t at = 0; at < length; at += 4) {
        char group[4] = {'=', '=', '=', '='};
        for (size_t i = 0; i < 4 && at + i < length; ++i) group[i] = text[at + i];
        if (group[0] == '=' || group[1] == '=') return size;
        if (group[2] == '=') return size + 1;
        if (group[3] == '=') return size + 2;
        size += 3;
    }
    return size;
}

}  // namespace

int Base64EncodeBuffer(const void* data, size_t length, char* output, size_t outputSize) {
    size_t needed = EncodedSize(length);
    if (outputSize < needed) return -1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    char* out = output;
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t triple = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        *out++ = kAlphabet[(triple >> 18) & 63];
        *out++ = kAlphabet[(triple >> 12) & 63];
        *out++ = kAlphabet[(triple >> 6) & 63];
        *out++ = kAlphabet[triple & 63];
    }
    if (i < length) {
        bool two = i + 1 < length;
        uint32_t triple = (uint32_t(bytes[i]) << 16) | (two ? uint32_t(bytes[i + 1]) << 8 : 0);
        *out++ = kAlphabet[(triple >> 18) & 63];
        *out++ = kAlphabet[(triple >> 12) & 63];
        *out++ = two ? kAlphabet[(triple >> 6) & 63] : '=';
        *out++ = '=';
    }
    return static_cast<int>(out - output);
}

int Base64DecodeBuffer(const char* text, size_t length, void* output, size_t outputSize) {
    if (outputSize < DecodedSize(text, length)) return -1;
    auto* out = static_cast<unsigned char*>(output);
    size_t written = 0;
    for (size_t at = 0; at < length; at += 4) {
        char group[4] = {'=', '=', '=', '='};
        for (size_t i = 0; i < 4 && at + i < length; ++i) group[i] = text[at + i];
        if (group[0] == '=' || group[1] == '=') break;
        uint32_t triple = (SextetOf(group[0]) << 18) | (SextetOf(group[1]) << 12) |
                          (group[2] == '=' ? 0 : SextetOf(group[2]) << 6) | (group[3] == '=' ? 0 : SextetOf(group[3]));
        out[written++] = static_cast<unsigned char>(triple >> 16);
        if (group[2] == '=') break;
        out[written++] = static_cast<unsigned char>(triple >> 8);
        if (group[3] == '=') break;
        out[written++] = static_cast<unsigned char>(triple);
    }
    return static_cast<int>(written);
}

std::string Base64Encode(const void* data, size_t length) {
    std::string text(EncodedSize(length), '\0');
    Base64EncodeBuffer(data, length, text.data(), text.size());
    return text;
}

std::string Base64Encode(const std::string& data) { return Base64Encode(data.data(), data.size()); }

std::string Base64Decode(const std::string& text) {
    std::string bytes(DecodedSize(text.data(), text.size()), '\0');
    int written = Base64DecodeBuffer(text.data(), text.size(), bytes.data(), bytes.size());
    bytes.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return bytes;
}

}  // namespace core::common
