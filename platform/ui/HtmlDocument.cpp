#include "platform/ui/HtmlDocument.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include <strings.h>

#include <climits>
#include <cstring>
#include <memory>

#include "platform/net/UrlCoding.h"

namespace ui {

namespace {

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

const char* nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

bool isTag(const xmlNode* node, const char* tag) {
    return node->type == XML_ELEMENT_NODE && node->name && strcasecmp(nameOf(node), tag) == 0;
}

std::string attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool hasAttribute(const xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

bool isBlock(const xmlNode* node) {
    static const char* const kBlocks[] = {"p",   "div",     "h1",      "h2",     "h3",     "h4",         "h5",
                                          "h6",  "li",      "ul",      "ol",     "tr",     "br",         "table",
                                          "pre", "section", "article", "header", "footer", "blockquote", "title"};
    for (const char* tag : kBlocks)
        if (isTag(node, tag)) return true;
    return false;
}

bool isHidden(const xmlNode* node) {
    return isTag(node, "script") || isTag(node, "style") || isTag(node, "noscript") || isTag(node, "template");
}

// Appends text with runs of white space made one space.
void appendCollapsed(std::string& out, const char* text) {
    for (const char* c = text; *c; ++c) {
        bool space = *c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f';
        if (!space) {
            out += *c;
            continue;
        }
        if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
    }
}

void endLine(std::string& out) {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
}

std::string collapsedText(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text;
    if (content) appendCollapsed(text, reinterpret_cast<const char*>(content));
    xmlFree(content);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// The parsed page written out again in UTF-8, for readers that know no other.
std::string asUtf8(xmlDoc* doc) {
    if (doc->encoding) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));
    xmlChar* bytes = nullptr;
    int size = 0;
    htmlDocDumpMemoryFormat(doc, &bytes, &size, 0);
    std::string text = bytes ? std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)) : "";
    xmlFree(bytes);
    return text;
}

}  // namespace

class HtmlDocumentBuilder {
public:
    explicit HtmlDocumentBuilder(HtmlDocument& document) : document_(document) {}

    void visit(const xmlNode* node, bool inBody) {
        for (; node; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (inBody && node->content)
                    appendCollapsed(document_.text_, reinterpret_cast<const char*>(node->content));
                continue;
            }
            if (node->type != XML_ELEMENT_NODE || isHidden(node)) continue;
            record(node);
            bool body = inBody || isTag(node, "body");
            if (isTag(node, "title")) continue;
            bool block = body && isBlock(node);
            if (block) endLine(document_.text_);
            visit(node->children, body);
            if (block) endLine(document_.text_);
        }
    }

    void finish() {
        endLine(document_.text_);
        if (!document_.text_.empty() && document_.text_.back() == '\n') document_.text_.pop_back();
    }

private:
    void record(const xmlNode* node) {
        if (isTag(node, "title") && document_.title_.empty()) document_.title_ = collapsedText(node);
        if (isTag(node, "a") && hasAttribute(node, "href"))
            document_.links_.push_back(
                {net::UrlCoding::resolve(document_.url_, attribute(node, "href")), collapsedText(node)});
        if (hasAttribute(node, "name"))
            document_.namedElements_.push_back({nameOf(node), attribute(node, "name"), attribute(node, "content")});
    }

    HtmlDocument& document_;
};

std::optional<HtmlDocument> HtmlDocument::parse(const std::string& html, const std::string& url,
                                                const std::string& charset, std::string* error) {
    if (html.empty()) {
        if (error) *error = "the page is empty";
        return std::nullopt;
    }
    if (html.size() > INT_MAX) {
        if (error) *error = "the page is too large";
        return std::nullopt;
    }
    int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    auto read = [&](const char* encoding) {
        return std::unique_ptr<xmlDoc, DocFree>(
            htmlReadMemory(html.data(), static_cast<int>(html.size()), url.c_str(), encoding, options));
    };
    auto doc = read(charset.empty() ? "UTF-8" : charset.c_str());
    // A charset the parser does not know: the bytes are most likely UTF-8.
    if (!doc && !charset.empty()) doc = read("UTF-8");
    if (!doc) {
        if (error) *error = "the page could not be read as HTML";
        return std::nullopt;
    }
    HtmlDocument document;
    document.url_ = url;
    // Written out again even when it was UTF-8: the parser has repaired it
    // and bounded its depth, which the layout's recursion relies on.
    document.utf8Html_ = asUtf8(doc.get());
    HtmlDocumentBuilder builder(document);
    builder.visit(xmlDocGetRootElement(doc.get()), false);
    builder.finish();
    return document;
}

HtmlDocument::NamedElement* HtmlDocument::elementNamed(const std::string& name, size_t index) {
    for (auto& element : namedElements_)
        if (element.name == name && index-- == 0) return &element;
    return nullptr;
}

std::optional<std::string> HtmlDocument::viewport() const {
    for (const auto& element : namedElements_)
        if (element.name == "viewport") return element.content;
    return std::nullopt;
}

}  // namespace ui
