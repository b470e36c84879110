#pragma once
#include <cstdint>
#include <vector>

// The local ports of this process's IPv4 UDP sockets, as the kernel lists
// them: the stack does not say which port its sessions send from.
std::vector<std::uint16_t> local_udp_ports();

// Leaves every UDP socket of the process as a program that sets nothing has
// it, as many far ends do: the system's default receive queue
// (net.core.rmem_default), each datagram queued on its own. Returns the
// queue's size in bytes, or 0 when it could not be read.
std::uint32_t keep_default_receive_buffers();

// The datagrams the kernel dropped at this process's IPv4 UDP sockets, most
// for a full receive queue.
std::uint64_t udp_socket_drops();
