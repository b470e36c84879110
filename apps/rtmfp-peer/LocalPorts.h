#pragma once
#include <cstdint>
#include <vector>

// The local ports of this process's IPv4 UDP sockets, as the kernel lists
// them: the stack does not say which port its sessions send from.
std::vector<std::uint16_t> local_udp_ports();
