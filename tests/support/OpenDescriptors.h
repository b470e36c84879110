#pragma once
#include <cstddef>
#include <string_view>

namespace testsupport {

// The descriptors this process holds open whose target, as /proc/self/fd
// shows it, starts with prefix: "socket:" for sockets, "/memfd:<name>" for
// memory files of that name.
size_t openDescriptorsStartingWith(std::string_view prefix);

}  // namespace testsupport
