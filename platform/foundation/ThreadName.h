#pragma once
#include <string>

namespace foundation {

// Names the calling thread as a debugger and /proc/<pid>/task/*/comm show
// it. The system keeps 15 bytes; a longer name is cut there.
void nameCurrentThread(const std::string& name);

}  // namespace foundation
