#include "engine/platform/RvnDownloadListParser.h"

#include <tinyxml2.h>

namespace {

bool keepsGatheredText(const std::string& element) {
    return element == "state" || element == "type" || element == "resources";
}

class ListVisitor : public tinyxml2::XMLVisitor {
public:
    explicit ListVisitor(std::vector<RvnDownloadItem>& items) : items_(items) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute*) override {
        const std::string name = element.Name();
        if (name == "resources") items_.clear();
        if (name == "resource") current_ = RvnDownloadItem{};
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override {
        gathered_ += text.Value();
        return true;
    }

    bool VisitExit(const tinyxml2::XMLElement& element) override {
        const std::string name = element.Name();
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

}  // namespace

std::optional<std::vector<RvnDownloadItem>> RvnDownloadListParser::apply(const std::string& document,
                                                                         std::vector<RvnDownloadItem> items) {
    // Values lose leading and trailing blanks and keep single inner ones, as
    // the engine writes them indented.
    tinyxml2::XMLDocument parsed(true, tinyxml2::COLLAPSE_WHITESPACE);
    // The length is given, so the reader never looks past the text, whatever
    // its last bytes are.
    if (parsed.Parse(document.data(), document.size()) != tinyxml2::XML_SUCCESS) return std::nullopt;
    ListVisitor visitor(items);
    parsed.Accept(&visitor);
    return items;
}
