#include "engine/core/common/LinuxDeviceProbe.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine/core/common/Process.h"

namespace core::common {

namespace {

int64_t ClockMicroseconds(clockid_t clock) {
    timespec now{};
    if (clock_gettime(clock, &now) != 0) return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// /proc files report no size, so they are read until the end.
bool ReadProcFile(const char* path, std::string& text) {
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return false;
    text.clear();
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), stream)) > 0) text.append(buffer, got);
    std::fclose(stream);
    return true;
}

// Reads the unsigned decimal numbers that follow one another in text.
std::vector<uint64_t> ReadNumbers(const std::string& text) {
    std::vector<uint64_t> numbers;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(word.c_str(), &end, 10);
        if (end == word.c_str() || *end != '\0' || errno == ERANGE || word[0] == '-') break;
        numbers.push_back(value);
    }
    return numbers;
}

// The line of text that starts with prefix, without the prefix.
bool FindLine(const std::string& text, const std::string& prefix, std::string& rest) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0) {
            rest = text.substr(start + prefix.size(), end - start - prefix.size());
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool MeminfoKilobytes(const std::string& text, const char* key, uint64_t& bytes) {
    std::string rest;
    if (!FindLine(text, std::string(key) + ":", rest)) return false;
    const std::vector<uint64_t> numbers = ReadNumbers(rest);
    if (numbers.empty()) return false;
    bytes = numbers[0] * 1024;
    return true;
}

int CountProcessorLines(const std::string& text) {
    int count = 0;
    for (size_t at = text.find("\ncpu"); at != std::string::npos; at = text.find("\ncpu", at + 1)) {
        if (at + 4 < text.size() && text[at + 4] >= '0' && text[at + 4] <= '9') ++count;
    }
    return count;
}

void ReadHardwareAddress(int socketHandle, InterfaceAddress& entry) {
    if (socketHandle < 0) return;
    ifreq request{};
    std::strncpy(request.ifr_name, entry.name.c_str(), IFNAMSIZ - 1);
    if (ioctl(socketHandle, SIOCGIFHWADDR, &request) != 0) return;
    entry.hasLinkRecord = true;
    entry.linkFamily = AF_PACKET;
    std::memcpy(entry.hardwareAddress, request.ifr_hwaddr.sa_data, sizeof(entry.hardwareAddress));
}

}  // namespace

int64_t LinuxDeviceProbe::WallClockMicroseconds() { return ClockMicroseconds(CLOCK_REALTIME); }

int64_t LinuxDeviceProbe::MonotonicMicroseconds() { return ClockMicroseconds(CLOCK_MONOTONIC); }

int64_t LinuxDeviceProbe::BootClockMicroseconds() { return ClockMicroseconds(CLOCK_BOOTTIME); }

bool LinuxDeviceProbe::ReadProcessorTicks(ProcessorTicks& ticks) {
    std::string text;
    if (!ReadProcFile("/proc/stat", text)) return false;
    if (!ParseProcessorTicks(text, ticks)) return false;
    if (ticks.coreCount <= 0) ticks.coreCount = static_cast<int32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    return true;
}

bool LinuxDeviceProbe::ReadMemory(MemoryInfo& info) {
    std::string text;
    return ReadProcFile("/proc/meminfo", text) && ParseMemoryInfo(text, info);
}

bool LinuxDeviceProbe::ReadDisk(const std::string& path, DiskInfo& info) {
    struct statvfs status {};
    if (statvfs(path.c_str(), &status) != 0) return false;
    const uint64_t unit = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    info.total = static_cast<uint64_t>(status.f_blocks) * unit;
    info.free = static_cast<uint64_t>(status.f_bfree) * unit;
    info.available = static_cast<uint64_t>(status.f_bavail) * unit;
    return true;
}

bool LinuxDeviceProbe::ReadCurrentProcess(ProcessInfo& info) {
    std::string text;
    if (!ReadProcFile("/proc/self/stat", text)) return false;
    return ParseProcessStat(text, info, sysconf(_SC_CLK_TCK), sysconf(_SC_PAGESIZE),
                            static_cast<double>(BootClockMicroseconds()) / 1e6);
}

bool LinuxDeviceProbe::ReadInterfaces(std::vector<InterfaceAddress>& entries) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    const int socketHandle = socket(AF_INET, SOCK_DGRAM, 0);
    for (ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr) continue;
        const int family = item->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        InterfaceAddress entry;
        entry.name = item->ifa_name;
        entry.index = if_nametoindex(item->ifa_name);
        entry.up = (item->ifa_flags & IFF_UP) != 0;
        entry.ipv4 = family == AF_INET;
        if (entry.ipv4) {
            entry.address = ntohl(reinterpret_cast<sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr);
        }
        ReadHardwareAddress(socketHandle, entry);
        entries.push_back(entry);
    }
    if (socketHandle >= 0) close(socketHandle);
    freeifaddrs(list);
    return true;
}

bool LinuxDeviceProbe::ReadInterfaceTraffic(const std::string& name, NetworkInterface& record) {
    std::string text;
    return ReadProcFile("/proc/net/dev", text) && ParseInterfaceTraffic(text, name, record);
}

std::string LinuxDeviceProbe::ReadHostName() {
    char name[129] = {};
    if (gethostname(name, 128) != 0) return "";
    return name;
}

bool LinuxDeviceProbe::ParseProcessorTicks(const std::string& procStat, ProcessorTicks& ticks) {
    std::string rest;
    if (!FindLine(procStat, "cpu ", rest)) return FailWith(EINVAL);
    const std::vector<uint64_t> numbers = ReadNumbers(rest);
    if (numbers.size() < 4) return FailWith(EINVAL);
    auto field = [&](size_t index) { return index < numbers.size() ? static_cast<int64_t>(numbers[index]) : 0; };
    ticks.user = field(0);
    ticks.nice = field(1);
    ticks.system = field(2);
    ticks.idle = field(3);
    ticks.ioWait = field(4);
    ticks.irq = field(5);
    ticks.softIrq = field(6);
    ticks.coreCount = CountProcessorLines(procStat);
    return true;
}

bool LinuxDeviceProbe::ParseMemoryInfo(const std::string& procMeminfo, MemoryInfo& info) {
    MemoryInfo read;
    if (!MeminfoKilobytes(procMeminfo, "MemTotal", read.totalBytes) ||
        !MeminfoKilobytes(procMeminfo, "MemFree", read.freeBytes)) {
        return FailWith(EINVAL);
    }
    MeminfoKilobytes(procMeminfo, "Buffers", read.buffersBytes);
    MeminfoKilobytes(procMeminfo, "Cached", read.cachedBytes);
    // Kernels before 3.14 have no MemAvailable; reclaimable caches stand in.
    if (!MeminfoKilobytes(procMeminfo, "MemAvailable", read.availableBytes)) {
        read.availableBytes = read.freeBytes + read.buffersBytes + read.cachedBytes;
    }
    read.usagePercent = info.usagePercent;
    info = read;
    return true;
}

bool LinuxDeviceProbe::ParseInterfaceTraffic(const std::string& procNetDev, const std::string& name,
                                             NetworkInterface& record) {
    std::istringstream lines(procNetDev);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string label = line.substr(0, colon);
        label.erase(0, label.find_first_not_of(' '));
        if (label != name) continue;
        const std::vector<uint64_t> numbers = ReadNumbers(line.substr(colon + 1));
        if (numbers.size() < 11) return FailWith(EINVAL);
        record.recvBytes = numbers[0];
        record.recvPackets = numbers[1];
        record.recvErrors = numbers[2];
        record.recvDiscards = numbers[3];
        record.sentBytes = numbers[8];
        record.sentPackets = numbers[9];
        record.sentErrors = numbers[10];
        return true;
    }
    return FailWith(ENOENT);
}

bool LinuxDeviceProbe::ParseProcessStat(const std::string& procStat, ProcessInfo& info, int64_t ticksPerSecond,
                                        int64_t pageSize, double uptimeSeconds) {
    // The command name in parentheses may itself hold spaces and ")".
    const size_t close = procStat.rfind(')');
    if (close == std::string::npos || ticksPerSecond <= 0) return FailWith(EINVAL);
    std::istringstream stream(procStat.substr(close + 1));
    std::vector<std::string> fields;
    std::string word;
    while (stream >> word) fields.push_back(word);
    // fields[0] is the state, the third field of the line.
    if (fields.size() < 22) return FailWith(EINVAL);
    auto number = [&](int lineField) { return std::strtoull(fields[lineField - 3].c_str(), nullptr, 10); };
    const double ticks = static_cast<double>(ticksPerSecond);
    info.id = static_cast<uint32_t>(std::strtoul(procStat.c_str(), nullptr, 10));
    info.parentId = static_cast<uint32_t>(number(4));
    info.userTime = static_cast<int64_t>(number(14) * 1000000 / ticksPerSecond);
    info.kernelTime = static_cast<int64_t>(number(15) * 1000000 / ticksPerSecond);
    info.threadCount = static_cast<int32_t>(number(20));
    info.virtualMemorySize = number(23);
    info.physicalMemorySize = number(24) * static_cast<uint64_t>(pageSize);
    // Average use since the process started, as ps reports it.
    const double elapsed = uptimeSeconds - static_cast<double>(number(22)) / ticks;
    if (elapsed > 0) {
        info.usagePercent = static_cast<double>(number(14) + number(15)) / ticks / elapsed * 100.0;
    }
    return true;
}

}  // namespace core::common
