#pragma once
#include <string>

#include "engine/core/json/Value.h"

namespace json {

// Turns a value into text; no writer ends its text with a line break.
class Writer {
public:
    virtual ~Writer() = default;
    virtual std::string write(const Value& root) = 0;
    // Assigns the same text to output.
    virtual void write(const Value& root, std::string& output) { output = write(root); }
};

}  // namespace json
