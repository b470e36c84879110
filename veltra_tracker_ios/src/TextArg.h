#pragma once
#include <string>
#include <string_view>

namespace veltra {

// A text handed to the tracker's wrappers, kept as UTF-8. A null C string
// reads as the empty text: a caller's missing value must never crash the
// player it reports on.
class TextArg {
public:
    TextArg(const char* text) : value_(text ? text : "") {}
    TextArg(std::string text) : value_(std::move(text)) {}
    TextArg(std::string_view text) : value_(text) {}

    const std::string& str() const { return value_; }
    operator const std::string&() const { return value_; }

private:
    std::string value_;
};

}  // namespace veltra
