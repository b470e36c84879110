#pragma once
#include <string>

namespace rvnd {

// The one usage line printed on bad arguments.
std::string UsageLine();
// What --help prints: the usage, the start-up names the engine reads with
// what applies when they are left out, an example and where the log goes.
std::string HelpText();

}  // namespace rvnd
