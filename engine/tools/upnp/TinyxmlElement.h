#pragma once
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// Small lookups on a parsed XML document. A null element gives the default.
namespace tools::upnp::tinyxml_element {

// The text of the first child element called name; the default when there
// is no such child or it has no text.
std::string get_text(const tinyxml2::XMLElement* element, const char* name, const std::string& defaultValue);
// The child's text read as a whole decimal int; the default when it is
// empty, 0 (logged) when it is not a number.
int get_numeric(const tinyxml2::XMLElement* element, const char* name, int defaultValue);
// Appends every descendant (not the element itself) whose name is exactly
// name, depth first in document order.
void find_elements(const tinyxml2::XMLElement* element, const char* name,
                   std::vector<const tinyxml2::XMLElement*>& found);
std::string get_name(const tinyxml2::XMLElement* element);

}  // namespace tools::upnp::tinyxml_element
