#include "engine/core/common/UrlParser.h"

#include <algorithm>

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"

namespace core::common {
namespace {

// Where parsing goes on after the scheme: past its ":" and any "/" after it.
size_t ParseScheme(const std::string& url, std::string& scheme) {
    size_t colon = url.find(':');
    if (colon == std::string::npos) return 0;
    for (size_t i = 0; i < colon; ++i) {
        if (!IsAsciiAlnum(static_cast<unsigned char>(url[i]))) return 0;
    }
    scheme = ToLower(url.substr(0, colon));
    size_t start = colon + 1;
    while (start < url.size() && url[start] == '/') ++start;
    return start;
}

// End of the part of text that normalising may touch.
size_t PathLimit(const std::string& text) { return std::min(FindQueryOrFragment(text), text.size()); }

size_t FindInPath(const std::string& text, const char* what, size_t start) {
    size_t found = text.find(what, start);
    if (found == std::string::npos) return found;
    return found + std::char_traits<char>::length(what) <= PathLimit(text) ? found : std::string::npos;
}

// Collapses every occurrence of pattern to "/", searching from start again
// after each change.
int Collapse(std::string& text, const char* pattern, size_t start) {
    int changes = 0;
    size_t found;
    while ((found = FindInPath(text, pattern, start)) != std::string::npos) {
        text.replace(found, std::char_traits<char>::length(pattern), 1, '/');
        ++changes;
    }
    return changes;
}

int ResolveParentSegments(std::string& text, size_t start) {
    int changes = 0;
    size_t found;
    while ((found = FindInPath(text, "/../", start)) != std::string::npos) {
        size_t from = found;
        if (found > start) {
            size_t previous = text.rfind('/', found - 1);
            from = (previous == std::string::npos || previous < start) ? start : previous;
        }
        text.erase(from, found + 3 - from);
        ++changes;
    }
    return changes;
}

}  // namespace

bool ParseQuery(const std::string& query, std::map<std::string, std::string>& queryMap) {
    return ParseQuery(std::string_view(query), queryMap);
}

bool ParseQuery(std::string_view query, std::map<std::string, std::string>& queryMap) {
    bool clean = true;
    std::string key;
    std::string value;
    ForEachSplit(
        query, "&",
        [&](std::string_view item) {
            const size_t equals = item.find('=');
            key.clear();
            value.clear();
            AppendUrlDecoded(item.substr(0, equals), key);
            if (equals != std::string_view::npos) AppendUrlDecoded(item.substr(equals + 1), value);
            clean = clean && key.find('\0') == std::string::npos && value.find('\0') == std::string::npos;
            queryMap.insert_or_assign(key, value);
        },
        0, true);
    return clean;
}

bool ParseUrlParts(const std::string& url, std::string& scheme, std::string& host, unsigned& port,
                   std::string& directory, std::string& path, std::string& fragment,
                   std::map<std::string, std::string>& queryMap, bool pathWithQuery) {
    scheme.clear();
    host.clear();
    directory.clear();
    path.clear();
    fragment.clear();
    port = 0;

    size_t start = ParseScheme(url, scheme);
    size_t slash = url.find('/', start);
    size_t colon = url.find(':', start);
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        host = url.substr(start, colon - start);
        port = static_cast<unsigned>(ToInt(url.substr(colon + 1), 0));
    }
    std::string rest = slash == std::string::npos ? std::string("/") : url.substr(slash);
    if (host.empty()) {
        host = url.substr(start, (slash == std::string::npos ? url.size() : slash) - start);
    }

    size_t pathEnd = PathLimit(rest);
    path = rest.substr(0, pathEnd);
    size_t hash = rest.find('#');
    size_t question = rest.find('?');
    if (question != std::string::npos && question == pathEnd && question + 1 < rest.size()) {
        size_t queryEnd = hash == std::string::npos ? rest.size() : hash;
        ParseQuery(rest.substr(question + 1, queryEnd - question - 1), queryMap);
    }
    if (hash != std::string::npos) fragment = rest.substr(hash + 1);

    directory = path.substr(0, path.rfind('/') + 1);
    if (pathWithQuery) path = rest;
    NormalizeUrlPath(directory);
    NormalizeUrlPath(path);
    return true;
}

bool ParseUrl(const std::string& url, std::string& scheme, std::string& host, unsigned& port, std::string& directory,
              std::string& path, bool pathWithQuery) {
    std::string fragment;
    std::map<std::string, std::string> queryMap;
    return ParseUrlParts(url, scheme, host, port, directory, path, fragment, queryMap, pathWithQuery);
}

// Two scans for one character each: find_first_of would look each
// character up in the set, a call per character of every request's URL.
size_t FindQueryOrFragment(std::string_view text) { return std::min(text.find('?'), text.find('#')); }

int NormalizeUrlPath(std::string& text) {
    // Every pattern below starts with "//" or "/.": most paths have neither
    // and need no search at all.
    const std::string_view path = std::string_view(text).substr(0, PathLimit(text));
    if (path.find("//") == std::string_view::npos && path.find("/.") == std::string_view::npos) return 0;
    size_t start = 0;
    size_t marker = text.find("://");
    if (marker != std::string::npos && marker < PathLimit(text)) {
        size_t pathStart = text.find('/', marker + 3);
        start = pathStart == std::string::npos ? text.size() : pathStart;
    }
    int changes = Collapse(text, "/./", start);
    changes += Collapse(text, "//", start);
    changes += ResolveParentSegments(text, start);
    return changes;
}

std::string ResolveUrl(const std::string& reference, const std::string& base) {
    if (reference.find("://") != std::string::npos) return reference;
    std::string scheme, host, directory, path;
    unsigned port = 0;
    ParseUrl(base, scheme, host, port, directory, path);
    if (reference.size() >= 2 && reference.compare(0, 2, "//") == 0) {
        return scheme + ":" + reference;
    }
    const std::string& tail = (!reference.empty() && reference[0] == '/') ? reference : directory + reference;
    if (port != 0) return FormatString("%s://%s:%u%s", scheme.c_str(), host.c_str(), port, tail.c_str());
    return FormatString("%s://%s%s", scheme.c_str(), host.c_str(), tail.c_str());
}

}  // namespace core::common
