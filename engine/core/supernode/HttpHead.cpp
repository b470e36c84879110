#include "engine/core/supernode/HttpHead.h"

#include <algorithm>

#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"

namespace core::supernode {

namespace {

// The empty line that ends a head: where the head's lines end (before the
// line end of the last one) and where what follows begins; npos when no
// empty line is in text.
std::pair<size_t, size_t> FindHeadEnd(std::string_view text) {
    for (size_t lineEnd = text.find('\n'); lineEnd != std::string_view::npos; lineEnd = text.find('\n', lineEnd + 1)) {
        size_t next = lineEnd + 1;
        if (next < text.size() && text[next] == '\r') ++next;
        if (next >= text.size() || text[next] != '\n') continue;
        const size_t blockEnd = lineEnd > 0 && text[lineEnd - 1] == '\r' ? lineEnd - 1 : lineEnd;
        return {blockEnd, next + 1};
    }
    return {std::string_view::npos, std::string_view::npos};
}

}  // namespace

HttpHead::Status HttpHead::Take(std::string_view received, size_t limit, size_t& length) {
    // A head within the limit ends within its next four bytes ("\r\n\r\n"):
    // the search never looks further, and without an end in them the head
    // cannot fit any more.
    const size_t window = limit + 4;
    const auto [blockEnd, after] = FindHeadEnd(received.substr(0, window));
    if (blockEnd == std::string_view::npos) return received.size() >= window ? Status::kTooLong : Status::kIncomplete;
    if (blockEnd > limit) return Status::kTooLong;
    length = after;
    linesSize = blockEnd;
    return Read(received.substr(0, blockEnd)) ? Status::kRead : Status::kNoLine;
}

bool HttpHead::Read(std::string_view block) {
    using common::TrimmedView;
    start.clear();
    fields.clear();
    if (block.empty()) return false;
    fields.reserve(static_cast<size_t>(std::count(block.begin(), block.end(), '\n')) + 1);
    common::ForEachSplit(block, "\n", [this](std::string_view line) {
        if (fields.empty()) {
            start.reserve(3);
            common::ForEachSplit(
                line, " ", [this](std::string_view part) { start.emplace_back(TrimmedView(part)); }, 3);
        }
        const size_t colon = line.find(':');
        std::string name(TrimmedView(line.substr(0, colon)));
        common::MakeLower(name);
        const std::string_view value =
            colon == std::string_view::npos ? std::string_view() : TrimmedView(line.substr(colon + 1));
        fields.emplace_back(std::move(name), std::string(value));
    });
    return true;
}

}  // namespace core::supernode
