#include "platform/net/UrlCoding.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/foundation/Hex.h"

namespace net {

namespace {

bool isUnreserved(unsigned char c) { return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isUrlByte(unsigned char c) { return c > ' ' && c < 0x7F && !std::strchr("\"<>\\^`{|}", c); }

bool keeps(UrlCoding::Keep keep, unsigned char c) {
    switch (keep) {
        case UrlCoding::Keep::Unreserved: return isUnreserved(c);
        case UrlCoding::Keep::UrlBytes: return isUrlByte(c);
        case UrlCoding::Keep::UrlBytesExceptHash: return c != '#' && isUrlByte(c);
    }
    return false;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Length of "scheme://authority" at the front of url, or 0.
size_t originLength(const std::string& url) {
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return 0;
    auto pathStart = url.find_first_of("/?#", schemeEnd + 3);
    return pathStart == std::string::npos ? url.size() : pathStart;
}

bool hasScheme(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    return std::all_of(url.begin(), url.begin() + colon,
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool validPort(const std::string& port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    return std::stoi(port) <= 65535;
}

}  // namespace

std::string UrlCoding::escape(const std::string& text, Keep keep) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (keeps(keep, c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            foundation::Hex::append(out, c, true);
        }
    }
    return out;
}

std::string UrlCoding::percentEscape(const std::string& text) { return escape(text, Keep::Unreserved); }

std::string UrlCoding::escapeIllegalBytes(const std::string& url) { return escape(url, Keep::UrlBytes); }

std::string UrlCoding::queryString(const HttpParameters& parameters) {
    std::string query;
    for (const auto& [name, value] : parameters) {
        if (!query.empty()) query += '&';
        query += percentEscape(name) + '=' + percentEscape(value);
    }
    return query;
}

std::string UrlCoding::resolve(const std::string& base, const std::string& relative) {
    if (base.empty() || hasScheme(relative)) return relative;
    size_t origin = originLength(base);
    if (relative.empty()) return base;
    if (relative.rfind("//", 0) == 0) return base.substr(0, base.find("://") + 1) + relative;
    if (relative[0] == '/') return base.substr(0, origin) + relative;
    std::string path = base.substr(0, base.find_first_of("?#", origin));
    auto lastSlash = path.rfind('/');
    if (lastSlash == std::string::npos || lastSlash < origin) return path + "/" + relative;
    return path.substr(0, lastSlash + 1) + relative;
}

std::string UrlCoding::appendQuery(const std::string& url, const std::string& query) {
    if (query.empty()) return url;
    auto fragment = url.find('#');
    std::string head = url.substr(0, fragment);
    std::string tail = fragment == std::string::npos ? "" : url.substr(fragment);
    char joiner = head.find('?') == std::string::npos ? '?' : (head.back() == '?' || head.back() == '&' ? '\0' : '&');
    if (joiner) head += joiner;
    return head + query + tail;
}

std::optional<UrlParts> UrlCoding::split(const std::string& url, const std::vector<std::string>& schemes) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; })) return std::nullopt;
    auto schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    UrlParts parts;
    parts.scheme = lower(url.substr(0, schemeEnd));
    if (std::find(schemes.begin(), schemes.end(), parts.scheme) == schemes.end()) return std::nullopt;
    size_t origin = originLength(url);
    std::string authority = url.substr(schemeEnd + 3, origin - schemeEnd - 3);
    if (authority.find('@') != std::string::npos) return std::nullopt;
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        parts.host = authority.substr(1, close - 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':' || !validPort(rest.substr(1))) return std::nullopt;
            parts.port = rest.substr(1);
        }
    } else {
        auto colon = authority.find(':');
        parts.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            parts.port = authority.substr(colon + 1);
            if (!validPort(parts.port)) return std::nullopt;
        }
    }
    if (parts.host.empty()) return std::nullopt;
    parts.target = url.substr(origin, url.find('#', origin) - origin);
    if (parts.target.empty() || parts.target[0] != '/') parts.target = "/" + parts.target;
    return parts;
}

}  // namespace net
