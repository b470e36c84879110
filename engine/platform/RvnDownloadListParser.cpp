#include "engine/platform/RvnDownloadListParser.h"

#include <algorithm>

#define TIXML_USE_STL
#include <tinyxml.h>

namespace {

bool keepsGatheredText(const std::string& element) {
    return element == "state" || element == "type" || element == "resources";
}

class ListVisitor : public TiXmlVisitor {
public:
    explicit ListVisitor(std::vector<RvnDownloadItem>& items) : items_(items) {}

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute*) override {
        const std::string& name = element.ValueStr();
        if (name == "resources") items_.clear();
        if (name == "resource") current_ = RvnDownloadItem{};
        return true;
    }

    bool Visit(const TiXmlText& text) override {
        gathered_ += text.ValueStr();
        return true;
    }

    bool VisitExit(const TiXmlElement& element) override {
        const std::string& name = element.ValueStr();
        if (keepsGatheredText(name)) return true;
        if (name == "resource") {
            // A nested "resource" has already handed its item over.
            if (current_) items_.push_back(std::move(*current_));
            current_.reset();
        } else if (current_) {
            current_->setValue(name, gathered_);
        }
        gathered_.clear();
        return true;
    }

private:
    std::vector<RvnDownloadItem>& items_;
    std::optional<RvnDownloadItem> current_;
    std::string gathered_;
};

// The deepest element nesting of the text, counted roughly from its tags
// (enough to refuse documents that would exhaust the stack).
int nestingDepth(const std::string& document) {
    int depth = 0, deepest = 0;
    for (size_t at = document.find('<'); at != std::string::npos; at = document.find('<', at + 1)) {
        const char next = at + 1 < document.size() ? document[at + 1] : '\0';
        if (next == '/') {
            --depth;
        } else if (next != '!' && next != '?') {
            const size_t close = document.find('>', at);
            const bool selfClosing = close != std::string::npos && document[close - 1] == '/';
            if (!selfClosing) deepest = std::max(deepest, ++depth);
        }
    }
    return deepest;
}

}  // namespace

std::optional<std::vector<RvnDownloadItem>> RvnDownloadListParser::apply(const std::string& document,
                                                                        std::vector<RvnDownloadItem> items) {
    if (nestingDepth(document) > kMaxDepth) return std::nullopt;
    TiXmlDocument parsed;
    parsed.Parse(document.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (parsed.Error()) return std::nullopt;
    ListVisitor visitor(items);
    parsed.Accept(&visitor);
    return items;
}
