#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::supernode {

// One HTTP head as the server connection, the websocket upgrade and the
// downloader read it: a request or status line and the header fields.
struct HttpHead {
    // The start line split at its first two spaces and trimmed: method,
    // target, version of a request; version, code, reason of an answer.
    std::vector<std::string> start;
    // Every line as a field, in order, the start line too (its name, cut at
    // a colon, matches no field anyone looks for): names trimmed and lower
    // case, values trimmed. A caller that keeps a map lets the last win;
    // one that checks a field checks each copy in turn.
    std::vector<std::pair<std::string, std::string>> fields;
    // Set by Take: the bytes of the head's lines, without the empty line.
    size_t linesSize = 0;

    // What the front of received bytes held for Take.
    enum class Status {
        kIncomplete,  // no empty line yet: wait for more
        kTooLong,     // the head is longer than the limit
        kNoLine,      // the head has no line at all
        kRead,        // read; length says how many bytes it took
    };

    // The step before a head is read, the same for every reader of heads:
    // finds the empty line that ends the head at the front of received,
    // refuses a head longer than limit bytes (without its empty line; one
    // with no end yet once no end can make it fit), and reads it. length becomes the head's bytes
    // with the empty line. Lines may end with CR LF or a bare LF: RFC 9112
    // lets a recipient take a bare LF as a line end, and a client that sends
    // one gets an answer instead of silence.
    Status Take(std::string_view received, size_t limit, size_t& length);

    // Reads a block of lines without the empty line that ends them; false
    // when it has no line at all.
    bool Read(std::string_view block);
};

}  // namespace core::supernode
