#include "apps/demo-service/ByteRangeReply.h"

#include <cctype>
#include <charconv>

namespace demo {
namespace {

constexpr const char* kUnit = "bytes=";

// A run of decimal digits, or nothing when the text is empty, holds other
// characters or overflows 64 bits.
std::optional<uint64_t> digits(const std::string& text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string trimmed(const std::string& text) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

ByteRangeReply::Decision ByteRangeReply::decide(const std::optional<std::string>& rangeHeader, uint64_t size) {
    Decision whole;
    if (!rangeHeader) return whole;
    std::string rangeText = trimmed(*rangeHeader);
    if (rangeText.rfind(kUnit, 0) != 0) return whole;
    rangeText = trimmed(rangeText.substr(std::string(kUnit).size()));
    size_t dash = rangeText.find('-');
    if (rangeText.find(',') != std::string::npos || dash == std::string::npos) return whole;
    auto first = digits(trimmed(rangeText.substr(0, dash)));
    auto last = digits(trimmed(rangeText.substr(dash + 1)));

    if (!first) {  // "-n": the last n bytes
        if (!last) return whole;
        if (*last == 0 || size == 0) return {Outcome::Unsatisfiable, {}};
        uint64_t length = std::min(*last, size);
        return {Outcome::Partial, {size - length, size - 1}};
    }
    if (last && *last < *first) return whole;
    if (*first >= size) return {Outcome::Unsatisfiable, {}};
    return {Outcome::Partial, {*first, last ? std::min(*last, size - 1) : size - 1}};
}

DemoResponse ByteRangeReply::make(const DemoRequest& request, const std::string& file, const std::string& contentType) {
    DemoResponse reply{200, contentType, {}, {{"Accept-Ranges", "bytes"}}};
    const uint64_t size = file.size();
    Decision decision = decide(request.header("Range"), size);
    switch (decision.outcome) {
        case Outcome::Whole: reply.body = file; break;
        case Outcome::Partial:
            reply.status = 206;
            reply.body = file.substr(decision.span.first, decision.span.last - decision.span.first + 1);
            reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(decision.span.first) + "-" +
                                                            std::to_string(decision.span.last) + "/" +
                                                            std::to_string(size));
            break;
        case Outcome::Unsatisfiable:
            reply.status = 416;
            reply.contentType = "text/plain";
            reply.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
            break;
    }
    return reply;
}

}  // namespace demo
