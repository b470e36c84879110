#include "Classes/Chat/Core/NSStringHTTPExtensions.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "Classes/Helpers/Extensions/NSStringBlank.h"
#include "platform/foundation/Hex.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Utf8.h"

namespace {

using Encoding = NSStringHTTPExtensions::StringEncoding;

// RFC 3986 unreserved and reserved characters: the ones a URL may carry as they are.
bool isLegalURLCharacter(char32_t c) {
    if (c >= 0x80) return false;
    if (std::isalnum(static_cast<int>(c))) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

bool containsCodePoint(std::string_view set, char32_t c) {
    for (size_t at = 0; at < set.size();)
        if (ui::utf8::next(set, at) == c) return true;
    return false;
}

void appendEscapedByte(std::string& out, unsigned char byte) {
    out.push_back('%');
    foundation::Hex::append(out, byte, true);
}

// Nullopt when the character has no byte form in the encoding.
bool appendEscaped(std::string& out, char32_t c, Encoding encoding) {
    if (encoding == Encoding::ISOLatin1) {
        if (c > 0xFF) return false;
        appendEscapedByte(out, static_cast<unsigned char>(c));
        return true;
    }
    std::string bytes;
    ui::utf8::append(bytes, c);
    for (unsigned char byte : bytes) appendEscapedByte(out, byte);
    return true;
}

std::optional<std::string> percentEscape(std::string_view text, Encoding encoding, std::string_view additional,
                                         std::string_view ignored) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        char32_t c = ui::utf8::next(text, at);
        bool keep = containsCodePoint(ignored, c) || (!containsCodePoint(additional, c) && isLegalURLCharacter(c));
        if (keep)
            ui::utf8::append(out, c);
        else if (!appendEscaped(out, c, encoding))
            return std::nullopt;
    }
    return out;
}

constexpr std::string_view kURLEncodedExtras = "\xEF\xBF\xBC=,!$&'()*+;@?\n\"<>#\t :/";

std::vector<std::string> splitAtAmpersands(const std::string& url) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t amp; (amp = url.find('&', start)) != std::string::npos; start = amp + 1)
        parts.push_back(url.substr(start, amp - start));
    parts.push_back(url.substr(start));
    return parts;
}

// Sets one query parameter. Only a parameter whose own name is the key
// counts ("html" in a path is no "tm" parameter); the first part's
// parameter is what follows its "?".
std::string setQueryParameter(const std::string& url, const std::string& key, const std::string& value) {
    std::vector<std::string> parts = splitAtAmpersands(url);
    auto parameterStart = [&](size_t index) {
        size_t question = index == 0 ? parts[0].find('?') : std::string::npos;
        return question == std::string::npos ? size_t(0) : question + 1;
    };
    const std::string prefix = key + "=";
    std::optional<std::string> found;
    for (size_t i = 0; i < parts.size() && !found; ++i) {
        std::string parameter = parts[i].substr(parameterStart(i));
        if (parameter.compare(0, prefix.size(), prefix) == 0) found = parameter;
    }
    if (!found) return url + "&" + prefix + value;
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '&';
        size_t start = parameterStart(i);
        bool match = parts[i].compare(start, std::string::npos, *found) == 0;
        out += match ? parts[i].substr(0, start) + prefix + value : parts[i];
    }
    return out;
}

// Cuts the first "<open>name<close>..." up to the next terminator.
void removeParameter(std::string& text, const std::string& marker, char terminator) {
    size_t at = text.find(marker);
    if (at == std::string::npos) return;
    size_t end = text.find(terminator, at + marker.size());
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (NSStringHTTPExtensions::isBlankString(part)) return;
    text.erase(text.find(part), part.size());
}

}  // namespace

bool NSStringHTTPExtensions::isBlankString(const foundation::PropertyList* object) {
    return !object || !object->stringValue() || isBlankString(*object->stringValue());
}

bool NSStringHTTPExtensions::isBlankString(const std::string& text) { return NSStringBlank::isBlank(text); }

bool NSStringHTTPExtensions::isNumber(const std::string& text) {
    if (isBlankString(text)) return false;
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t dot = text.find('.');
    std::string_view whole(text.data(), dot == std::string::npos ? text.size() : dot);
    if (whole.empty() || !std::all_of(whole.begin(), whole.end(), isDigit)) return false;
    if (dot == std::string::npos) return true;
    std::string_view fraction = std::string_view(text).substr(dot + 1);
    return !fraction.empty() && std::all_of(fraction.begin(), fraction.end(), isDigit);
}

bool NSStringHTTPExtensions::isHTTPContentType(const std::string& text, const std::string& type) {
    if (text.size() < type.size()) return false;
    for (size_t i = 0; i < type.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(type[i])))
            return false;
    if (text.size() == type.size()) return true;
    unsigned char next = static_cast<unsigned char>(text[type.size()]);
    if (next <= 0x20 || next >= 0x7F) return true;
    return std::string_view("()<>@,;:\\<>/[]?={}").find(static_cast<char>(next)) != std::string_view::npos;
}

std::optional<std::string> NSStringHTTPExtensions::URLEncodedStringWithCFStringEncoding(const std::string& text,
                                                                                        StringEncoding encoding) {
    return percentEscape(text, encoding, kURLEncodedExtras, {});
}

std::string NSStringHTTPExtensions::URLEncodedString(const std::string& text) {
    return *percentEscape(text, Encoding::UTF8, kURLEncodedExtras, {});
}

std::string NSStringHTTPExtensions::encodedURLString(const std::string& text) {
    return *percentEscape(text, Encoding::UTF8, "?=&+", {});
}

std::string NSStringHTTPExtensions::encodedURLParameterString(const std::string& text) {
    return *percentEscape(text, Encoding::UTF8, ":/=,!$&'()*+;[]@#?", {});
}

std::optional<std::string> NSStringHTTPExtensions::prp_percentEscapedStringWithEncoding(
    const std::string& text, StringEncoding encoding, const std::string& additionalCharacters,
    const std::string& ignoredCharacters) {
    return percentEscape(text, encoding, additionalCharacters, ignoredCharacters);
}

std::optional<std::string> NSStringHTTPExtensions::prp_URLEncodedFormStringUsingEncoding(const std::string& text,
                                                                                         StringEncoding encoding) {
    return percentEscape(text, encoding, "&=+", {});
}

std::string NSStringHTTPExtensions::subStringByRemoveMutableParams(const std::string& url) {
    std::string text = url;
    for (const char* name : {"markid", "pcode", "version"}) {
        removeParameter(text, std::string("/") + name + "/", '/');
        removeParameter(text, std::string("&") + name + "=", '&');
    }
    return text;
}

std::string NSStringHTTPExtensions::replaceString(const std::string& url, const std::string& keyword,
                                                  const std::string& value) {
    if (isBlankString(keyword) || isBlankString(value)) return url;
    return setQueryParameter(url, keyword, value);
}

std::string NSStringHTTPExtensions::replaceTmString(const std::string& url, const std::string& tm) {
    if (isBlankString(url)) return {};
    return setQueryParameter(url, "tm", tm);
}
