#include "platform/foundation/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace foundation {
namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    size_t begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos) return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

}  // namespace

std::optional<double> realFromText(std::string_view text) {
    std::string body(trimmed(text));
    if (body.empty()) return std::nullopt;
    char* stop = nullptr;
    double value = std::strtod(body.c_str(), &stop);
    if (stop != body.c_str() + body.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<int64_t> digitsFromText(std::string_view text) {
    std::string_view body = trimmed(text);
    if (body.size() > 1 && body[0] == '+' && body[1] != '-') body.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size() || body.empty()) return std::nullopt;
    return value;
}

std::optional<int64_t> leadingDigitsFromText(std::string_view text) {
    size_t at = text.find_first_not_of(" \t\r\n\v\f");
    if (at == std::string_view::npos) return std::nullopt;
    // One sign at most; from_chars reads a minus but no plus, so a plus is
    // stepped over.
    const bool plus = text[at] == '+';
    if (plus) ++at;
    const size_t numberAt = at;
    if (!plus && text[at] == '-') ++at;
    const size_t digitsEnd = std::min(text.find_first_not_of("0123456789", at), text.size());
    if (digitsEnd == at) return std::nullopt;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data() + numberAt, text.data() + digitsEnd, value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

std::optional<uint16_t> portFromText(std::string_view text) {
    const std::string_view body = trimmed(text);
    if (body.empty() || body.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    uint16_t port = 0;
    auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), port);
    if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return port;
}

}  // namespace foundation
