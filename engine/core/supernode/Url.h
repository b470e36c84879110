#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace core::supernode {

// A parsed URL as the engine keeps it: play URLs, scheduler locations and
// request targets. Query keys and values are stored decoded.
class Url {
public:
    Url();
    virtual ~Url();

    // Splits text into the fields below. Returns false for text that is no
    // usable URL (empty, a port that is not a number in 0..65535, a scheme
    // without a host, or a host holding blanks or control bytes); the fields
    // then hold what could be read. A bare "name:8080" is a host and a port.
    bool Parse(const std::string& text);

    // The composed URL; an empty scheme is written as "http" and the default
    // port of http (80) or https (443) is left out.
    std::string ToString() const;
    // "?k=v&..." in key order, then "#fragment"; empty when there is neither.
    std::string QueryString() const;
    // The port to connect to: the given one, else 443 for https and wss and
    // 80 for everything else.
    uint16_t EffectivePort() const;

    std::string scheme;     // lower case, empty when the text has none
    std::string host;       // without the port
    uint16_t port = 0;      // 0 when the URL names none
    std::string directory;  // path up to and including its last "/"
    std::string path;       // "/" when the URL has none
    std::string fragment;   // text after "#"
    std::map<std::string, std::string> query;
};

}  // namespace core::supernode
