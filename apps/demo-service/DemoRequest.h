#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace demo {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One HTTP request as the handlers see it, free of the server's HTTP library.
struct DemoRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // decoded path without the query
    std::string query;   // raw query text after '?'
    Fields queryItems;   // decoded name/value pairs in order
    Fields headers;
    std::string body;

    std::optional<std::string> queryValue(const std::string& name) const;
    // A field of a form body (application/x-www-form-urlencoded).
    std::optional<std::string> formValue(const std::string& name) const;
    std::optional<std::string> header(const std::string& name) const;  // name without regard to case

    // Splits target into path, query and decoded query items.
    void parseTarget();
    static std::string percentDecode(const std::string& text, bool plusIsSpace);
    // "a=1&b=x+y" as decoded name/value pairs in order.
    static Fields parseForm(const std::string& text);
};

struct DemoResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    Fields headers = {};  // further reply headers, such as Content-Range
    // No reply at all: the client waits until it gives up or the connection's
    // read time-out closes it (to try clients' own time-outs).
    bool withheld = false;
    // Sends the body at this many bytes per second; 0: at once.
    int64_t bytesPerSecond = 0;
    // Holds the whole reply back this many seconds (a slow server); 0: none.
    double delaySeconds = 0;
};

}  // namespace demo
