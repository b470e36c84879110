#include "NetworkService/Helpers/WNLogSecrets.h"

#include <cctype>

namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isNameCharacter(unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; }

// Where a value ends: at the next parameter, fragment, space or quote.
bool endsValue(char c) {
    return c == '&' || c == '#' || c == ';' || c == ',' || c == '"' || c == '\'' ||
           std::isspace(static_cast<unsigned char>(c));
}

}  // namespace

bool WNLogSecrets::isSecretName(const std::string& name) {
    std::string lower;
    for (unsigned char c : name) lower += static_cast<char>(std::tolower(c));
    return lower == "uid" || lower == "pwd" || lower == "passwd" || endsWith(lower, "token") ||
           endsWith(lower, "key") || endsWith(lower, "_tk") || endsWith(lower, "password");
}

std::string WNLogSecrets::maskedText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        auto equals = text.find('=', at);
        if (equals == std::string::npos) break;
        size_t nameStart = equals;
        while (nameStart > at && isNameCharacter(static_cast<unsigned char>(text[nameStart - 1]))) --nameStart;
        // Only names that open a parameter: after "?", "&", ";" or a space.
        bool opensParameter = nameStart == 0 || text[nameStart - 1] == '?' || text[nameStart - 1] == '&' ||
                              text[nameStart - 1] == ';' ||
                              std::isspace(static_cast<unsigned char>(text[nameStart - 1]));
        out.append(text, at, equals + 1 - at);
        at = equals + 1;
        if (!opensParameter || nameStart == equals || !isSecretName(text.substr(nameStart, equals - nameStart)))
            continue;
        size_t valueEnd = at;
        while (valueEnd < text.size() && !endsValue(text[valueEnd])) ++valueEnd;
        if (valueEnd > at) out += kMask;
        at = valueEnd;
    }
    out.append(text, at, std::string::npos);
    return out;
}
