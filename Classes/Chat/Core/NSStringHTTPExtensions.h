#pragma once
#include <optional>
#include <string>

namespace foundation {
class PropertyList;
}

// Text tests, percent escaping and URL parameter edits of the application's
// HTTP code. Texts are UTF-8.
class NSStringHTTPExtensions {
public:
    enum class StringEncoding { UTF8, ISOLatin1 };

    // YES for no object, a non-text object (null included), and for a text
    // that is empty, only white space and line breaks, or "(null)".
    static bool isBlankString(const foundation::PropertyList* object);
    static bool isBlankString(const std::string& text);
    // Digits with an optional fraction ("12", "3.25"); NO for blank texts.
    static bool isNumber(const std::string& text);
    // The text starts with the type (any case) and the type ends there:
    // at the end, or at a space, control, non-ASCII or separator character.
    static bool isHTTPContentType(const std::string& text, const std::string& type);

    // Characters outside RFC 3986's unreserved and reserved sets are always
    // escaped; these add sub-delimiters and other URL characters.
    // Nullopt when a character has no form in the encoding.
    static std::optional<std::string> URLEncodedStringWithCFStringEncoding(const std::string& text,
                                                                           StringEncoding encoding);
    static std::string URLEncodedString(const std::string& text);
    static std::string encodedURLString(const std::string& text);
    static std::string encodedURLParameterString(const std::string& text);
    static std::optional<std::string> prp_percentEscapedStringWithEncoding(const std::string& text,
                                                                           StringEncoding encoding,
                                                                           const std::string& additionalCharacters,
                                                                           const std::string& ignoredCharacters);
    static std::optional<std::string> prp_URLEncodedFormStringUsingEncoding(const std::string& text,
                                                                            StringEncoding encoding);

    // Drops the cache-busting parameters markid, pcode and version, in path
    // ("/markid/123") or query ("&markid=123") form.
    static std::string subStringByRemoveMutableParams(const std::string& url);
    // Sets the query parameter keyword to value (appended when absent); an
    // empty keyword or value leaves the URL as it is.
    static std::string replaceString(const std::string& url, const std::string& keyword, const std::string& value);
    // Sets the "tm" parameter; "" for a blank URL.
    static std::string replaceTmString(const std::string& url, const std::string& tm);
};
