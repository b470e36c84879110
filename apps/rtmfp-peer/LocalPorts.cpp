#include "LocalPorts.h"

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

std::set<std::string> own_socket_inodes() {
    std::set<std::string> inodes;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return inodes;
    while (dirent* entry = readdir(fds)) {
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char target[128] = {};
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string text(target, static_cast<std::size_t>(n));
        if (text.rfind("socket:[", 0) == 0) inodes.insert(text.substr(8, text.size() - 9));
    }
    closedir(fds);
    return inodes;
}

}  // namespace

std::vector<std::uint16_t> local_udp_ports() {
    const auto inodes = own_socket_inodes();
    std::vector<std::uint16_t> ports;
    std::ifstream table("/proc/self/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        const auto colon = local.find(':');
        if (colon == std::string::npos || !inodes.count(inode)) continue;
        ports.push_back(static_cast<std::uint16_t>(std::stoul(local.substr(colon + 1), nullptr, 16)));
    }
    return ports;
}
