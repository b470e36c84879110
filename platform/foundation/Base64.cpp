#include "platform/foundation/Base64.h"

namespace foundation {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string Base64::encode(const uint8_t* bytes, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (i + 1 < size) group |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < size) group |= bytes[i + 2];
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < size ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::optional<std::vector<uint8_t>> Base64::decode(std::string_view text) {
    std::vector<uint8_t> out;
    uint32_t group = 0;
    int filled = 0, padding = 0;
    for (char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            ++padding;
            group <<= 6;
        } else {
            int value = sextet(c);
            if (value < 0 || padding > 0) return std::nullopt;
            group = (group << 6) | uint32_t(value);
        }
        if (++filled < 4) continue;
        if (padding > 2) return std::nullopt;
        out.push_back(uint8_t(group >> 16));
        if (padding < 2) out.push_back(uint8_t(group >> 8));
        if (padding < 1) out.push_back(uint8_t(group));
        group = 0;
        filled = 0;
    }
    if (filled != 0) return std::nullopt;
    return out;
}

}  // namespace foundation
