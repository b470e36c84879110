#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace core::common {

// Every byte but an ASCII letter or digit becomes "%XX" (upper-case hex).
std::string UrlEncode(const std::string& text);
// Only bytes 0..32, 127..255, "%", "&" and "=" are encoded.
std::string UrlEncodeControlChars(const std::string& text);
// "+" becomes a space and "%XX" its byte; decoding stops at a "%" that is not
// followed by two hex digits, dropping the rest.
std::string UrlDecode(const std::string& text);
// UrlDecode's result appended to out, for callers that decode slices of a
// larger text.
void AppendUrlDecoded(std::string_view text, std::string& out);

}  // namespace core::common
