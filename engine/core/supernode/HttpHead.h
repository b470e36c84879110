#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::supernode {

// One HTTP head as the server connection, the websocket upgrade and the
// downloader read it: a request or status line and the header fields. The
// block holds the lines without the empty line that ends them; its size is
// checked against the limit of HttpHeaderBlock.h before it gets here.
struct HttpHead {
    // The start line split at its first two spaces and trimmed: method,
    // target, version of a request; version, code, reason of an answer.
    std::vector<std::string> start;
    // Every line as a field, in order, the start line too (its name, cut at
    // a colon, matches no field anyone looks for): names trimmed and lower
    // case, values trimmed. A caller that keeps a map lets the last win;
    // one that checks a field checks each copy in turn.
    std::vector<std::pair<std::string, std::string>> fields;

    // False when the block has no line at all.
    bool Read(std::string_view block);
};

}  // namespace core::supernode
