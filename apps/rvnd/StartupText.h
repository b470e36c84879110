#pragma once
#include <string>

namespace rvnd {

// The start-up text with the engine's defaults appended for every name the
// text does not mention: app_id 4000, port 6990, ostype ios, hwtype iPhone,
// log_type 3 (standard output). A name counts as mentioned when "<name>="
// occurs anywhere in the text, so "http_port=" also keeps the port default
// out.
std::string AppendStartupDefaults(const std::string& text);

}  // namespace rvnd
