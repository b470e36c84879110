#include "engine/core/json/StyledWriter.h"

#include "engine/core/json/ValueText.h"

namespace json {
namespace {

std::string NormalizeLineBreaks(const std::string& text) {
    std::string normalized;
    normalized.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            normalized.push_back('\n');
        } else {
            normalized.push_back(text[i]);
        }
    }
    return normalized;
}

std::string ScalarText(const Value& value) {
    std::string text;
    appendScalarText(text, value);
    return text;
}

std::string QuotedKey(const char* key) {
    std::string text;
    appendQuotedString(text, key);
    return text;
}

}  // namespace

std::string StyledWriter::write(const Value& root) {
    document_.clear();
    indentString_.clear();
    addChildValues_ = false;
    writeCommentBeforeValue(root);
    writeValue(root);
    writeCommentAfterValueOnSameLine(root);
    return std::move(document_);
}

void StyledWriter::writeValue(const Value& value) {
    switch (value.type()) {
        case arrayValue: writeArrayValue(value); break;
        case objectValue: writeObjectValue(value); break;
        default: pushValue(ScalarText(value)); break;
    }
}

void StyledWriter::writeObjectValue(const Value& value) {
    if (value.size() == 0) {
        pushValue("{}");
        return;
    }
    writeWithIndent("{");
    indent();
    for (auto it = value.begin(), end = value.end();;) {
        const Value& child = *it;
        writeCommentBeforeValue(child);
        writeWithIndent(QuotedKey(it.memberKey()));
        document_ += " : ";
        writeValue(child);
        if (++it == end) {
            writeCommentAfterValueOnSameLine(child);
            break;
        }
        document_ += ",";
        writeCommentAfterValueOnSameLine(child);
    }
    unindent();
    writeWithIndent("}");
}

void StyledWriter::writeArrayValue(const Value& value) {
    UInt size = value.size();
    if (size == 0) {
        pushValue("[]");
        return;
    }
    if (!isMultilineArray(value)) {
        document_ += "[ ";
        for (UInt index = 0; index < size; ++index) {
            if (index > 0) document_ += ", ";
            document_ += childValues_[index];
        }
        document_ += " ]";
        return;
    }
    writeWithIndent("[");
    indent();
    bool hasChildValues = !childValues_.empty();
    for (UInt index = 0;;) {
        const Value& child = value.get(index);
        writeCommentBeforeValue(child);
        if (hasChildValues) {
            writeWithIndent(childValues_[index]);
        } else {
            writeIndent();
            writeValue(child);
        }
        if (++index == size) {
            writeCommentAfterValueOnSameLine(child);
            break;
        }
        document_ += ",";
        writeCommentAfterValueOnSameLine(child);
    }
    unindent();
    writeWithIndent("]");
}

// Renders the elements into childValues_ when they may fit on one line.
bool StyledWriter::isMultilineArray(const Value& value) {
    UInt size = value.size();
    bool multiline = size * 3 >= kRightMargin;
    childValues_.clear();
    for (UInt index = 0; index < size && !multiline; ++index) {
        const Value& child = value.get(index);
        multiline = (child.type() == arrayValue || child.type() == objectValue) && child.size() > 0;
    }
    if (multiline) return true;
    childValues_.reserve(size);
    addChildValues_ = true;
    size_t lineLength = 2 * static_cast<size_t>(size) + 2;
    for (UInt index = 0; index < size; ++index) {
        writeValue(value.get(index));
        lineLength += childValues_[index].size();
    }
    addChildValues_ = false;
    return lineLength >= kRightMargin;
}

void StyledWriter::pushValue(const std::string& text) {
    if (addChildValues_) {
        childValues_.push_back(text);
    } else {
        document_ += text;
    }
}

void StyledWriter::writeIndent() {
    if (!document_.empty()) {
        char last = document_.back();
        if (last == ' ') return;  // the value opens on its key's line
        if (last != '\n') document_ += '\n';
    }
    document_ += indentString_;
}

void StyledWriter::writeWithIndent(const std::string& text) {
    writeIndent();
    document_ += text;
}

void StyledWriter::indent() { indentString_.append(kIndentSize, ' '); }

void StyledWriter::unindent() { indentString_.resize(indentString_.size() - kIndentSize); }

void StyledWriter::writeCommentBeforeValue(const Value& value) {
    if (!value.hasComment(commentBefore)) return;
    document_ += NormalizeLineBreaks(value.getComment(commentBefore));
    document_ += "\n";
}

void StyledWriter::writeCommentAfterValueOnSameLine(const Value& value) {
    if (value.hasComment(commentAfterOnSameLine)) {
        document_ += " " + NormalizeLineBreaks(value.getComment(commentAfterOnSameLine));
    }
    if (value.hasComment(commentAfter)) {
        document_ += "\n" + NormalizeLineBreaks(value.getComment(commentAfter)) + "\n";
    }
}

}  // namespace json
