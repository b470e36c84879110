#pragma once
#include <string>
#include <string_view>

namespace core::common {

// Character classes of the C locale restricted to bytes 1..127: a byte of 128
// or more is never white space or a digit, whatever the platform's locale says.
// Inline, as parsers ask them of every character.
inline bool IsSpace(int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }
inline bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }
inline bool IsAsciiLetter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
inline bool IsAsciiAlnum(int ch) { return IsAsciiLetter(ch) || IsDigit(ch); }

// Only ASCII letters change case.
std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);
std::string& MakeUpper(std::string& text);
std::string& MakeLower(std::string& text);

// Removes leading and trailing white space in place.
std::string& Trim(std::string& text);
// The same white space left out of a view, without copying.
std::string_view TrimmedView(std::string_view text);

// Replaces every occurrence of from, left to right, never searching inside an
// inserted replacement. Returns the number replaced (0 when from is empty).
int ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// The text as one line shows it whole: every byte that is not printable
// ASCII (a NUL, a line end, a byte of 128 or more) as "\xNN".
std::string Printable(std::string_view text);

// Byte comparison (C strcmp) or its ASCII case-insensitive form. Texts
// compare whole, past any NUL they hold.
int CompareString(const std::string& a, const std::string& b, bool ignoreCase);
int CompareCString(const char* a, const char* b, bool ignoreCase);

}  // namespace core::common
