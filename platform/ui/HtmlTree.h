#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// One node of a parsed HTML fragment: an element with its attributes and
// children, a text node, or something else (comments, processing
// instructions) that readers skip.
struct HtmlNode {
    enum class Kind { Element, Text, Other };

    Kind kind = Kind::Other;
    // Tag name as the parser gives it (lower case for HTML).
    std::string name;
    // Text of a text node, entities decoded.
    std::string content;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<HtmlNode>> children;

    bool isText() const { return kind == Kind::Text; }
    bool isElement(const char* tag) const { return kind == Kind::Element && name == tag; }
    // Null when the element has no such attribute.
    const std::string* attribute(const std::string& attributeName) const;
    std::optional<std::string> attributeValue(const std::string& attributeName) const;
    // The content of the first text child; "" when there is none.
    std::string text() const;
};

// HTML read with libxml2's forgiving parser and queried with its XPath: any
// bytes give a tree (broken markup is repaired, nothing read stays empty).
// The nodes a query selects come back as owned copies whose depth and total
// size are bounded, so hostile nesting can neither exhaust the stack of a
// recursive reader nor make a query's result grow without end.
class HtmlTree {
public:
    // Children deeper than this below a selected node are left out.
    static constexpr size_t kMaxDepth = 256;
    // At most this many nodes are copied by one query; later ones are dropped.
    static constexpr size_t kMaxNodes = 1 << 20;

    static HtmlTree parse(const std::string& html);

    HtmlTree();
    ~HtmlTree();
    HtmlTree(HtmlTree&&) noexcept;
    HtmlTree& operator=(HtmlTree&&) noexcept;

    // The nodes an XPath expression selects, in document order. An
    // expression that does not compile or selects no node gives none.
    std::vector<std::unique_ptr<HtmlNode>> select(const std::string& xpath) const;
    // Whether the last query left nodes out to stay in its bounds.
    bool truncated() const { return truncated_; }

private:
    struct Document;
    std::unique_ptr<Document> document_;
    mutable bool truncated_ = false;
};

}  // namespace ui
