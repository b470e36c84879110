#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace ui {

// A run of characters (Unicode code points) in a text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

}  // namespace ui
