/*
 * Reads child text, numbers, names and matching descendants out of a tinyxml2 tree. get_numeric
 * builds on get_text and leaves the strict number check to ReadInt; nothing is kept between calls.
 */
#include "engine/tools/upnp/TinyxmlElement.h"

#include <tinyxml2.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "engine/core/common/LogScope.h"

namespace tools::upnp::tinyxml_element {

namespace {

constexpr core::common::LogScope kTinyxmlElementLog{"tools::upnp::tinyxml_element:get_numeric"};

// errno is cleared first because strtol sets it on overflow but never resets it. The INT limits
// matter where long is wider than int: 2147483648 fits a 64-bit long and is refused here. On
// false, value is untouched.
bool ReadInt(const std::string& text, int& value) {
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    // strtol also takes leading blanks; a whole decimal int does not.
    if (text.front() != '-' && text.front() != '+' && (text.front() < '0' || text.front() > '9')) return false;
    value = static_cast<int>(number);
    return true;
}

}  // namespace

std::string get_text(const tinyxml2::XMLElement* element, const char* name, const std::string& defaultValue) {
    const tinyxml2::XMLElement* child = element != nullptr ? element->FirstChildElement(name) : nullptr;
    const char* text = child != nullptr ? child->GetText() : nullptr;
    return text != nullptr ? std::string(text) : defaultValue;
}

// With a default of 5, a missing child gives 5 but the text "abc" gives 0.
int get_numeric(const tinyxml2::XMLElement* element, const char* name, int defaultValue) {
    const std::string text = get_text(element, name, std::string());
    if (text.empty()) return defaultValue;
    int value = 0;
    if (ReadInt(text, value)) return value;
    kTinyxmlElementLog(core::common::kLogInfo, "%s parse to int error ...", text.c_str());
    return 0;
}

// A matching element is searched too, so nested matches are all found. The pointers belong to the
// document and die with it.
void find_elements(const tinyxml2::XMLElement* element, const char* name,
                   std::vector<const tinyxml2::XMLElement*>& found) {
    if (element == nullptr) return;
    for (auto* child = element->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (std::strcmp(child->Name(), name) == 0) found.push_back(child);
        find_elements(child, name, found);
    }
}

std::string get_name(const tinyxml2::XMLElement* element) {
    return element != nullptr && element->Name() != nullptr ? std::string(element->Name()) : std::string();
}

}  // namespace tools::upnp::tinyxml_element
