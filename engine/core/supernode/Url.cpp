#include "engine/core/supernode/Url.h"

#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/common/UrlParser.h"

namespace core::supernode {

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;
constexpr unsigned kMaxPort = 65535;

bool isAllAlnum(const std::string& text, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (!common::IsAsciiAlnum(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool isAllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text) {
        if (!common::IsDigit(static_cast<unsigned char>(ch))) return false;
    }
    return true;
}

bool hasBlankOrControl(const std::string& text) {
    for (unsigned char ch : text) {
        if (ch < 33 || ch == 127) return true;
    }
    return false;
}

// "name:8080", "name:8080/x" or "name:8080?q": what follows the colon is a
// port, so the name is a host rather than a scheme.
bool looksLikeHostAndPort(const std::string& text, size_t colon) {
    const size_t end = text.find_first_of("/?#", colon + 1);
    const std::string after = text.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    return isAllDigits(after);
}

}  // namespace

Url::Url() = default;
Url::~Url() = default;

bool Url::Parse(const std::string& text) {
    scheme.clear();
    host.clear();
    port = 0;
    directory.clear();
    path.clear();
    fragment.clear();
    query.clear();
    bool valid = !text.empty();

    size_t start = 0;
    const size_t colon = text.find(':');
    if (colon != std::string::npos && isAllAlnum(text, 0, colon) && !looksLikeHostAndPort(text, colon)) {
        scheme = common::ToLower(text.substr(0, colon));
        start = colon + 1;
        while (start < text.size() && text[start] == '/') ++start;
    }

    size_t authorityEnd = text.find_first_of("/?#", start);
    if (authorityEnd == std::string::npos) authorityEnd = text.size();
    const std::string authority = text.substr(start, authorityEnd - start);
    const size_t portColon = authority.find(':');
    host = authority.substr(0, portColon);
    if (portColon != std::string::npos) {
        const std::string portText = authority.substr(portColon + 1);
        int64_t value = 0;
        if (!common::ParseDecimal64(portText, value) || value > kMaxPort) {
            valid = false;
        } else {
            port = static_cast<uint16_t>(value);
        }
    }
    if ((!scheme.empty() && host.empty()) || hasBlankOrControl(host)) valid = false;

    const std::string rest = authorityEnd < text.size() ? text.substr(authorityEnd) : "/";
    const size_t pathEnd = rest.find_first_of("?#");
    path = rest.substr(0, pathEnd);
    if (path.empty()) path = "/";
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) fragment = rest.substr(hash + 1);
    if (pathEnd != std::string::npos && rest[pathEnd] == '?') {
        const size_t queryEnd = hash == std::string::npos ? rest.size() : hash;
        common::ParseQuery(rest.substr(pathEnd + 1, queryEnd - pathEnd - 1), query);
    }

    const size_t lastSlash = path.rfind('/');
    directory = lastSlash == std::string::npos || lastSlash == 0 ? "/" : path.substr(0, lastSlash + 1);
    common::NormalizeUrlPath(directory);
    common::NormalizeUrlPath(path);
    return valid;
}

std::string Url::ToString() const {
    const std::string shownScheme = scheme.empty() ? "http" : scheme;
    const bool defaultPort =
        port == 0 || (shownScheme == "http" && port == kHttpPort) || (shownScheme == "https" && port == kHttpsPort);
    std::string text =
        defaultPort ? common::FormatString("%s://%s%s", shownScheme.c_str(), host.c_str(), path.c_str())
                    : common::FormatString("%s://%s:%u%s", shownScheme.c_str(), host.c_str(), port, path.c_str());
    return text + QueryString();
}

std::string Url::QueryString() const {
    std::string text;
    for (const auto& [key, value] : query) {
        text += text.empty() ? "?" : "&";
        text += common::UrlEncodeControlChars(key) + "=" + common::UrlEncodeControlChars(value);
    }
    if (!fragment.empty()) text += "#" + fragment;
    return text;
}

uint16_t Url::EffectivePort() const {
    if (port != 0) return port;
    return scheme == "https" || scheme == "wss" ? kHttpsPort : kHttpPort;
}

}  // namespace core::supernode
