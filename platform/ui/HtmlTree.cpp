#include "platform/ui/HtmlTree.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <climits>

namespace ui {

namespace {

struct TreeDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
    void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct XPathObjectFree {
    void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

std::string textOf(const xmlChar* value) { return value ? reinterpret_cast<const char*>(value) : ""; }

HtmlNode::Kind kindOf(const xmlNode* node) {
    switch (node->type) {
        case XML_ELEMENT_NODE: return HtmlNode::Kind::Element;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE: return HtmlNode::Kind::Text;
        default: return HtmlNode::Kind::Other;
    }
}

// Copies one libxml2 node and its subtree without recursion, within the
// depth and node budget.
class Copier {
public:
    explicit Copier(size_t budget) : budget_(budget) {}

    std::unique_ptr<HtmlNode> copy(const xmlNode* source) {
        auto root = shallow(source);
        if (!root) return nullptr;
        struct Pending {
            const xmlNode* source;
            HtmlNode* target;
            size_t depth;
        };
        std::vector<Pending> stack{{source, root.get(), 0}};
        while (!stack.empty()) {
            Pending item = stack.back();
            stack.pop_back();
            if (item.depth >= HtmlTree::kMaxDepth) {
                truncated = truncated || item.source->children;
                continue;
            }
            size_t first = stack.size();
            for (const xmlNode* child = item.source->children; child; child = child->next) {
                auto node = shallow(child);
                if (!node) break;
                HtmlNode* target = node.get();
                item.target->children.push_back(std::move(node));
                stack.push_back({child, target, item.depth + 1});
            }
            // Children are taken from the back: put them in document order.
            std::reverse(stack.begin() + static_cast<long>(first), stack.end());
        }
        return root;
    }

    bool truncated = false;

private:
    std::unique_ptr<HtmlNode> shallow(const xmlNode* source) {
        if (budget_ == 0) {
            truncated = true;
            return nullptr;
        }
        --budget_;
        auto node = std::make_unique<HtmlNode>();
        node->kind = kindOf(source);
        if (node->kind == HtmlNode::Kind::Element) {
            node->name = textOf(source->name);
            for (const xmlAttr* attribute = source->properties; attribute; attribute = attribute->next) {
                xmlChar* value = xmlNodeListGetString(source->doc, attribute->children, 1);
                node->attributes.emplace_back(textOf(attribute->name), textOf(value));
                xmlFree(value);
            }
        } else if (node->kind == HtmlNode::Kind::Text) {
            node->content = textOf(source->content);
        }
        return node;
    }

    size_t budget_;
};

}  // namespace

const std::string* HtmlNode::attribute(const std::string& attributeName) const {
    for (const auto& [key, value] : attributes)
        if (key == attributeName) return &value;
    return nullptr;
}

std::optional<std::string> HtmlNode::attributeValue(const std::string& attributeName) const {
    const std::string* value = attribute(attributeName);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string HtmlNode::text() const {
    for (const auto& child : children)
        if (child->isText()) return child->content;
    return {};
}

struct HtmlTree::Document {
    std::unique_ptr<xmlDoc, TreeDocFree> doc;
};

HtmlTree::HtmlTree() : document_(std::make_unique<Document>()) {}
HtmlTree::~HtmlTree() = default;
HtmlTree::HtmlTree(HtmlTree&&) noexcept = default;
HtmlTree& HtmlTree::operator=(HtmlTree&&) noexcept = default;

HtmlTree HtmlTree::parse(const std::string& html) {
    HtmlTree tree;
    if (html.empty() || html.size() > INT_MAX) return tree;
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    tree.document_->doc.reset(htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8", options));
    return tree;
}

std::vector<std::unique_ptr<HtmlNode>> HtmlTree::select(const std::string& xpath) const {
    truncated_ = false;
    std::vector<std::unique_ptr<HtmlNode>> nodes;
    if (!document_ || !document_->doc) return nodes;
    std::unique_ptr<xmlXPathContext, XPathContextFree> context(xmlXPathNewContext(document_->doc.get()));
    if (!context) return nodes;
    std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context.get()));
    if (!result || !result->nodesetval) return nodes;
    Copier copier(kMaxNodes);
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        auto node = copier.copy(result->nodesetval->nodeTab[i]);
        if (!node) break;
        nodes.push_back(std::move(node));
    }
    truncated_ = copier.truncated;
    return nodes;
}

}  // namespace ui
