/*
 * Parses a chunk's size line in one pass, setting line before the digits are checked so that a
 * refused line can still be shown.
 */
#include "engine/core/supernode/HttpChunkHead.h"

#include "platform/foundation/Hex.h"

namespace core::supernode {

namespace {

constexpr size_t kShownSize = 40;

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

}  // namespace

HttpChunkHead::Status HttpChunkHead::Take(std::string_view received, int64_t maxSize) {
    // A line end at index 4095 still counts; one further on is not looked for.
    const size_t lineEnd = received.substr(0, kMaxLineSize).find('\n');
    if (lineEnd == std::string_view::npos) {
        return received.size() >= kMaxLineSize ? Status::kInvalid : Status::kIncomplete;
    }
    line = received.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size = 0;
    size_t at = 0;
    for (; at < line.size(); ++at) {
        const int digit = foundation::Hex::digitValue(static_cast<unsigned char>(line[at]));
        if (digit < 0) break;
        // With maxSize 100 the bound here is 6: "70" stops at its second digit, while "65" passes
        // and is refused below as 101.
        if (size > maxSize / 16) return Status::kTooLarge;  // before the product can overflow
        size = size * 16 + digit;
        if (size > maxSize) return Status::kTooLarge;
    }
    // An empty line or a leading blank ends here too.
    if (at == 0) return Status::kInvalid;
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at < line.size() && line[at] != ';') return Status::kInvalid;
    lineLength = lineEnd + 1;
    return Status::kRead;
}

std::string HttpChunkHead::Shown(std::string_view text) {
    std::string shown;
    for (const char ch : text.substr(0, kShownSize)) shown.push_back(ch >= 0x20 && ch < 0x7F ? ch : '?');
    if (text.size() > kShownSize) shown += "...";
    return shown;
}

}  // namespace core::supernode
