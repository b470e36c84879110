#pragma once
#include <map>
#include <string>
#include <string_view>

namespace core::common {

// Splits a URL (or a bare path such as "/play?id=1") into its parts. The
// scheme is lower-cased, the host keeps its case, the port is 0 when absent;
// directory and path are normalised. With pathWithQuery the path keeps its
// query and fragment. Query members are stored URL-decoded into queryMap
// (not cleared first). Always returns true.
bool ParseUrlParts(const std::string& url, std::string& scheme, std::string& host, unsigned& port,
                   std::string& directory, std::string& path, std::string& fragment,
                   std::map<std::string, std::string>& queryMap, bool pathWithQuery = false);
bool ParseUrl(const std::string& url, std::string& scheme, std::string& host, unsigned& port, std::string& directory,
              std::string& path, bool pathWithQuery = false);

// Splits a query ("a=1&b=2") at "&" and "=" and stores each key and value
// URL-decoded into queryMap (not cleared; a later key replaces an earlier
// one). False when a decoded key or value holds a NUL byte, which would cut
// a file name or URL short wherever it is used as a C string.
// Pairs are taken in order, so of two keys that decode alike the later wins.
bool ParseQuery(const std::string& query, std::map<std::string, std::string>& queryMap);
bool ParseQuery(std::string_view query, std::map<std::string, std::string>& queryMap);

// Where the path part of a URL ends: the first "?" or "#", npos when the
// text has neither.
size_t FindQueryOrFragment(std::string_view text);

// Removes "/./", "//" and "/segment/../" from the path part (before any "?" or
// "#", after the host when the text has "://"). Returns the number of changes.
int NormalizeUrlPath(std::string& text);

// The absolute URL of a reference found in a document fetched from base.
std::string ResolveUrl(const std::string& reference, const std::string& base);

}  // namespace core::common
