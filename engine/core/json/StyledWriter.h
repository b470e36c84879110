#pragma once
#include <string>
#include <vector>

#include "engine/core/json/Writer.h"

namespace json {

// The indented form for people: three spaces per level, short arrays of
// scalars on one line, comments kept.
class StyledWriter : public Writer {
public:
    using Writer::write;
    std::string write(const Value& root) override;

private:
    static constexpr size_t kRightMargin = 74;
    static constexpr size_t kIndentSize = 3;

    void writeValue(const Value& value);
    void writeObjectValue(const Value& value);
    void writeArrayValue(const Value& value);
    bool isMultilineArray(const Value& value);
    void pushValue(const std::string& text);
    void writeIndent();
    void writeWithIndent(const std::string& text);
    void indent();
    void unindent();
    void writeCommentBeforeValue(const Value& value);
    void writeCommentAfterValueOnSameLine(const Value& value);

    std::string document_;
    std::string indentString_;
    std::vector<std::string> childValues_;
    bool addChildValues_ = false;
};

}  // namespace json
