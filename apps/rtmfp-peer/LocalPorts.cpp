#include "LocalPorts.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

// The process's socket descriptors by the inode the kernel's tables name
// them with.
std::map<std::string, int> own_sockets() {
    std::map<std::string, int> sockets;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return sockets;
    while (dirent* entry = readdir(fds)) {
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char target[128] = {};
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string text(target, static_cast<std::size_t>(n));
        if (text.rfind("socket:[", 0) == 0) sockets[text.substr(8, text.size() - 9)] = std::atoi(entry->d_name);
    }
    closedir(fds);
    return sockets;
}

struct udp_row {
    std::uint16_t port = 0;
    std::string inode;
    std::uint64_t drops = 0;
};

// The rows of the kernel's IPv4 UDP table that belong to this process.
std::vector<udp_row> own_udp_rows() {
    const auto sockets = own_sockets();
    std::vector<udp_row> rows;
    std::ifstream table("/proc/self/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode, refs, pointer;
        udp_row row;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode >>
            refs >> pointer >> row.drops;
        const auto colon = local.find(':');
        if (colon == std::string::npos || !sockets.count(inode)) continue;
        row.port = static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16));
        row.inode = inode;
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::vector<std::uint16_t> local_udp_ports() {
    std::vector<std::uint16_t> ports;
    for (const udp_row& row : own_udp_rows()) ports.push_back(row.port);
    return ports;
}

std::uint32_t keep_default_receive_buffers() {
    std::ifstream setting("/proc/sys/net/core/rmem_default");
    std::uint32_t bytes = 0;
    if (!(setting >> bytes) || bytes == 0) return 0;
    const auto sockets = own_sockets();
    // The kernel doubles what it is asked for, for its own bookkeeping.
    const int asked = static_cast<int>(bytes / 2);
    // Nor are runs of datagrams handed over as one buffer, which the queue
    // would count as one.
    const int separate = 0;
    for (const udp_row& row : own_udp_rows()) {
        setsockopt(sockets.at(row.inode), SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
        setsockopt(sockets.at(row.inode), IPPROTO_UDP, UDP_GRO, &separate, sizeof separate);
    }
    return bytes;
}

std::uint64_t udp_socket_drops() {
    std::uint64_t drops = 0;
    for (const udp_row& row : own_udp_rows()) drops += row.drops;
    return drops;
}
