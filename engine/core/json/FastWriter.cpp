#include "engine/core/json/FastWriter.h"

#include "engine/core/json/ValueText.h"

namespace json {

std::string FastWriter::write(const Value& root) {
    document_.clear();
    writeValue(root);
    return std::move(document_);
}

void FastWriter::writeValue(const Value& value) {
    switch (value.type()) {
        case arrayValue: {
            document_.push_back('[');
            UInt next = 0;
            for (auto it = value.begin(), end = value.end(); it != end; ++it) {
                for (; next < it.index(); ++next) document_ += next == 0 ? "null" : ",null";
                if (next > 0) document_.push_back(',');
                writeValue(*it);
                ++next;
            }
            document_.push_back(']');
            break;
        }
        case objectValue: {
            document_.push_back('{');
            bool first = true;
            for (auto it = value.begin(), end = value.end(); it != end; ++it) {
                if (!first) document_.push_back(',');
                first = false;
                appendQuotedString(document_, it.memberKey());
                document_.push_back(':');
                writeValue(*it);
            }
            document_.push_back('}');
            break;
        }
        default: appendScalarText(document_, value); break;
    }
}

}  // namespace json
