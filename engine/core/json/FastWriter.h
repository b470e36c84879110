#pragma once
#include "engine/core/json/Writer.h"

namespace json {

// The compact form: no spaces, no line breaks, no comments; unwritten array
// indices come out as null.
class FastWriter : public Writer {
public:
    using Writer::write;
    std::string write(const Value& root) override;

private:
    void writeValue(const Value& value);

    std::string document_;
};

}  // namespace json
