#pragma once
#include <string>

// The application's one test of a blank text, shared by the HTTP string
// helpers and the emptiness test of decoded values.
class NSStringBlank {
public:
    // YES for an empty text, one of only white space and line breaks (the
    // Unicode ones included), and for "(null)". The text is UTF-8.
    static bool isBlank(const std::string& text);
};
