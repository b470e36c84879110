#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace net {

// Request parameters: name and text value. Values of other kinds are the
// caller's to write as text.
using HttpParameters = std::vector<std::pair<std::string, std::string>>;

// The pieces of an http(s) URL this client needs.
struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // without brackets for IPv6
    std::string port;    // "" when absent
    std::string target;  // path and query, "/" at least
};

// Text helpers for URLs and form bodies.
class UrlCoding {
public:
    // The bytes an escape leaves as they are; every other byte becomes "%XX".
    enum class Keep {
        // Letters, digits and "-._~": a value can never add parameters or
        // change the path.
        Unreserved,
        // Every printable ASCII byte but quotes and "<>\\^`{|}": a formed URL
        // and its "%XX" escapes pass as they are.
        UrlBytes,
        // UrlBytes without "#": the whole text goes out as path and query,
        // none of it is cut off as a fragment.
        UrlBytesExceptHash,
    };
    static std::string escape(const std::string& text, Keep keep);
    // Shorthands: escape(text, Keep::Unreserved) and escape(url, Keep::UrlBytes).
    static std::string percentEscape(const std::string& text);
    static std::string escapeIllegalBytes(const std::string& url);
    // "a=1&b=x%20y", in the order given.
    static std::string queryString(const HttpParameters& parameters);
    // Resolves a path against a base URL the way links resolve: an absolute
    // URL stays as it is, "/x" replaces the base's path, "x" goes after the
    // base's last "/".
    static std::string resolve(const std::string& base, const std::string& relative);
    // Appends a query to a URL that may already have one.
    static std::string appendQuery(const std::string& url, const std::string& query);
    // Splits an absolute URL of the given schemes; nullopt when it is not one
    // (no host, spaces or control characters, a bad port).
    static std::optional<UrlParts> split(const std::string& url, const std::vector<std::string>& schemes);
};

}  // namespace net
