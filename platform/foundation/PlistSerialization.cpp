#include "platform/foundation/PlistSerialization.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Base64.h"

namespace foundation {
namespace {

constexpr const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Length of the UTF-8 sequence starting at text[i], or 0 when it is invalid.
size_t utf8SequenceLength(const std::string& text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    if (length == 2 && lead < 0xC2) return 0;  // overlong
    return length;
}

class XmlWriter {
public:
    std::string out;
    std::string error;

    bool value(const PropertyList& v, int depth) {
        using T = PropertyList::Type;
        switch (v.type()) {
            case T::Null: return failWith("null cannot be stored in a property list");
            case T::Bool: line(depth, *v.boolValue() ? "<true/>" : "<false/>"); return true;
            case T::Integer: line(depth, "<integer>" + std::to_string(*v.integerValue()) + "</integer>"); return true;
            case T::Real: return real(*v.realValue(), depth);
            case T::String: return string("string", *v.stringValue(), depth);
            case T::Data: line(depth, "<data>" + Base64::encode(*v.dataValue()) + "</data>"); return true;
            case T::Date: return date(*v.dateValue(), depth);
            case T::Array: return array(*v.arrayValue(), depth);
            case T::Dictionary: return dictionary(*v.dictionaryValue(), depth);
        }
        return failWith("unknown value");
    }

private:
    bool failWith(const std::string& why) {
        error = why;
        return false;
    }

    void line(int depth, const std::string& text) {
        out.append(size_t(depth), '\t');
        out += text;
        out += '\n';
    }

    bool escaped(const std::string& text, std::string& into) {
        for (size_t i = 0; i < text.size();) {
            size_t length = utf8SequenceLength(text, i);
            if (length == 0) return failWith("text is not valid UTF-8");
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                return failWith("text holds a control character");
            }
            if (c == '&')
                into += "&amp;";
            else if (c == '<')
                into += "&lt;";
            else if (c == '>')
                into += "&gt;";
            else if (c == '\r')
                into += "&#13;";  // a raw CR would be read back as LF
            else
                into.append(text, i, length);
            i += length;
        }
        return true;
    }

    bool string(const char* tag, const std::string& text, int depth) {
        std::string body;
        if (!escaped(text, body)) return false;
        line(depth, std::string("<") + tag + ">" + body + "</" + tag + ">");
        return true;
    }

    bool real(double value, int depth) {
        std::string text;
        if (std::isnan(value))
            text = "nan";
        else if (std::isinf(value))
            text = value > 0 ? "inf" : "-inf";
        else {
            char buffer[64];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
            text.assign(buffer, result.ptr);
        }
        line(depth, "<real>" + text + "</real>");
        return true;
    }

    bool date(const Date& value, int depth) {
        std::time_t seconds = static_cast<std::time_t>(std::floor(value.secondsSince1970));
        std::tm utc{};
        // The text form has exactly four year digits, so years outside 1...9999
        // cannot be written in a way any reader (ours included) accepts.
        if (!gmtime_r(&seconds, &utc) || utc.tm_year + 1900 < 1 || utc.tm_year + 1900 > 9999)
            return failWith("date out of range");
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
        line(depth, std::string("<date>") + buffer + "</date>");
        return true;
    }

    bool array(const PropertyList::Array& items, int depth) {
        if (items.empty()) {
            line(depth, "<array/>");
            return true;
        }
        line(depth, "<array>");
        for (const PropertyList& item : items) {
            if (!value(item, depth + 1)) return false;
        }
        line(depth, "</array>");
        return true;
    }

    bool dictionary(const PropertyList::Dictionary& entries, int depth) {
        if (entries.empty()) {
            line(depth, "<dict/>");
            return true;
        }
        line(depth, "<dict>");
        for (const auto& [key, item] : entries) {
            if (!string("key", key, depth + 1) || !value(item, depth + 1)) return false;
        }
        line(depth, "</dict>");
        return true;
    }
};

bool isElement(const xmlNode* node) { return node->type == XML_ELEMENT_NODE; }

std::string nameOf(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Parses "yyyy-MM-ddTHH:mm:ssZ" (trailing parts may be left out, as in
// Apple's and Python's readers) as UTC.
std::optional<Date> parseDate(const std::string& text) {
    int fields[6] = {0, 1, 1, 0, 0, 0};
    const char separators[6] = {0, '-', '-', 'T', ':', ':'};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t at = 0;
    int count = 0;
    for (; count < 6 && at < text.size() && text[at] != 'Z'; ++count) {
        if (count > 0) {
            if (text[at] != separators[count]) return std::nullopt;
            ++at;
        }
        if (at + size_t(widths[count]) > text.size()) return std::nullopt;
        auto result = std::from_chars(text.data() + at, text.data() + at + widths[count], fields[count]);
        if (result.ec != std::errc() || result.ptr != text.data() + at + widths[count]) return std::nullopt;
        at += size_t(widths[count]);
    }
    if (count == 0 || at + 1 != text.size() || text[at] != 'Z') return std::nullopt;
    std::tm utc{};
    utc.tm_year = fields[0] - 1900;
    utc.tm_mon = fields[1] - 1;
    utc.tm_mday = fields[2];
    utc.tm_hour = fields[3];
    utc.tm_min = fields[4];
    utc.tm_sec = fields[5];
    return Date{static_cast<double>(timegm(&utc))};
}

class XmlReader {
public:
    std::string error;

    std::optional<PropertyList> value(const xmlNode* node) {
        std::string name = nameOf(node);
        if (name == "dict") return dictionary(node);
        if (name == "array") return array(node);
        if (name == "string") return PropertyList(textOf(node));
        if (name == "true") return PropertyList(true);
        if (name == "false") return PropertyList(false);
        if (name == "integer") return number<long long>(trimmed(textOf(node)), "integer");
        if (name == "real") return number<double>(trimmed(textOf(node)), "real");
        if (name == "date") return date(trimmed(textOf(node)));
        if (name == "data") return data(textOf(node));
        return failWith("unknown element <" + name + ">");
    }

private:
    std::optional<PropertyList> failWith(const std::string& why) {
        if (error.empty()) error = why;
        return std::nullopt;
    }

    std::optional<PropertyList> dictionary(const xmlNode* node) {
        PropertyList::Dictionary entries;
        std::optional<std::string> key;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!isElement(child)) continue;
            if (!key) {
                if (nameOf(child) != "key") return failWith("dictionary entry without <key>");
                key = textOf(child);
                continue;
            }
            auto item = value(child);
            if (!item) return std::nullopt;
            entries[*key] = std::move(*item);
            key.reset();
        }
        if (key) return failWith("dictionary key without a value");
        return PropertyList(std::move(entries));
    }

    std::optional<PropertyList> array(const xmlNode* node) {
        PropertyList::Array items;
        for (const xmlNode* child = node->children; child; child = child->next) {
            if (!isElement(child)) continue;
            auto item = value(child);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return PropertyList(std::move(items));
    }

    // The whole text must be the number (an optional leading "+" allowed).
    template <typename Number>
    std::optional<PropertyList> number(const std::string& text, const char* what) {
        Number value{};
        const char* begin = text.data();
        const char* end = begin + text.size();
        if (begin != end && *begin == '+') ++begin;
        auto result = std::from_chars(begin, end, value);
        if (text.empty() || result.ec != std::errc() || result.ptr != end) {
            return failWith(std::string("bad ") + what + " \"" + text + "\"");
        }
        return PropertyList(value);
    }

    std::optional<PropertyList> date(const std::string& text) {
        auto parsed = parseDate(text);
        if (!parsed) return failWith("bad date \"" + text + "\"");
        return PropertyList(*parsed);
    }

    std::optional<PropertyList> data(const std::string& text) {
        auto bytes = Base64::decode(text);
        if (!bytes) return failWith("bad base64 data");
        return PropertyList(std::move(*bytes));
    }
};

}  // namespace

std::optional<std::string> PlistSerialization::toXml(const PropertyList& value, std::string* error) {
    XmlWriter writer;
    writer.out = kHeader;
    if (!writer.value(value, 0)) {
        if (error) *error = writer.error;
        return std::nullopt;
    }
    writer.out += "</plist>\n";
    return std::move(writer.out);
}

std::optional<PropertyList> PlistSerialization::fromXml(const std::string& xml, std::string* error) {
    // No network, no external DTD, no entity expansion beyond the built-in ones.
    xmlDoc* document = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!document) {
        if (error) *error = "not well-formed XML";
        return std::nullopt;
    }
    std::optional<PropertyList> result;
    XmlReader reader;
    const xmlNode* root = xmlDocGetRootElement(document);
    if (!root || nameOf(root) != "plist") {
        reader.error = "root element is not <plist>";
    } else {
        const xmlNode* child = root->children;
        while (child && !isElement(child)) child = child->next;
        if (!child)
            reader.error = "empty <plist>";
        else
            result = reader.value(child);
    }
    xmlFreeDoc(document);
    if (!result && error) *error = reader.error;
    return result;
}

bool PlistSerialization::writeFile(const PropertyList& value, const std::filesystem::path& path, std::string* error) {
    auto xml = toXml(value, error);
    return xml && AtomicFile::write(path, *xml, 0644, error);
}

std::optional<PropertyList> PlistSerialization::readFile(const std::filesystem::path& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot open " + path.string();
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return fromXml(bytes.str(), error);
}

}  // namespace foundation
