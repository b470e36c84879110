#include "platform/log/LogFileManager.h"

#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Sandbox.h"

namespace logging {
namespace {

constexpr const char* kStampPattern = "yyyy'-'MM'-'dd'--'HH'-'mm'-'ss'-'SSS";
constexpr size_t kStampLength = 24;  // 2016-05-01--13-04-05-678

struct NameParts {
    std::string stamp;
    long sequence = 0;
};

// Splits "<prefix> <stamp>[ <n>].log"; nullopt for any other name.
std::optional<NameParts> split(const std::string& prefix, const std::string& name) {
    const std::string extension = ".log";
    if (name.size() < prefix.size() + 1 + kStampLength + extension.size()) return std::nullopt;
    if (name.compare(0, prefix.size() + 1, prefix + " ") != 0) return std::nullopt;
    if (name.compare(name.size() - extension.size(), extension.size(), extension) != 0) return std::nullopt;
    std::string middle = name.substr(prefix.size() + 1, name.size() - prefix.size() - 1 - extension.size());
    NameParts parts{middle.substr(0, kStampLength), 0};
    std::string rest = middle.substr(kStampLength);
    if (!rest.empty()) {
        if (rest[0] != ' ' || rest.size() < 2 || rest.size() > 8) return std::nullopt;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
        }
        parts.sequence = std::stol(rest.substr(1));
    }
    return parts;
}

foundation::DateFormatter stampFormatter() { return foundation::DateFormatter(kStampPattern); }

}  // namespace

LogFileManager::LogFileManager(std::filesystem::path directory)
    : prefix_(foundation::Bundle::main().bundleIdentifier()), directory_(std::move(directory)) {
    if (prefix_.empty()) prefix_ = "com.korvanta.ipad";
    if (directory_.empty()) directory_ = foundation::Sandbox::cachesDirectory() / "Logs";
}

std::optional<LogFileInfo> LogFileManager::createNewLogFile(foundation::Date now) {
    std::error_code ignored;
    std::filesystem::create_directories(directory_, ignored);
    std::string stamp = stampFormatter().string(now);
    // Within one millisecond, numbers keep growing even after older files
    // of that millisecond were pruned, so the name order stays the age order.
    long first = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(directory_, error)) {
        auto parts = split(prefix_, item.path().filename().string());
        if (parts && parts->stamp == stamp) first = std::max(first, parts->sequence + 1);
    }
    for (long sequence = first; sequence < first + 10000; ++sequence) {
        std::string name = prefix_ + " " + stamp + (sequence ? " " + std::to_string(sequence) : "") + ".log";
        auto path = directory_ / name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        ::close(fd);
        return LogFileInfo{path, name, 0, now};
    }
    return std::nullopt;
}

bool LogFileManager::isLogFile(const std::string& fileName) const { return split(prefix_, fileName).has_value(); }

std::vector<LogFileInfo> LogFileManager::sortedLogFileInfos() const {
    struct Entry {
        NameParts parts;
        LogFileInfo info;
    };
    std::vector<Entry> entries;
    std::error_code error;
    auto formatter = stampFormatter();
    for (const auto& item : std::filesystem::directory_iterator(directory_, error)) {
        std::string name = item.path().filename().string();
        auto parts = split(prefix_, name);
        if (!parts || !item.is_regular_file(error)) continue;
        LogFileInfo info{item.path(), name, item.file_size(error),
                         formatter.date(parts->stamp).value_or(foundation::Date{})};
        entries.push_back({*parts, info});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.parts.stamp != b.parts.stamp) return a.parts.stamp > b.parts.stamp;
        return a.parts.sequence > b.parts.sequence;
    });
    std::vector<LogFileInfo> infos;
    for (auto& e : entries) infos.push_back(std::move(e.info));
    return infos;
}

void LogFileManager::deleteOldLogFiles(const std::filesystem::path& inUse) {
    if (maximumFiles_ == 0) return;
    auto infos = sortedLogFileInfos();
    std::error_code ignored;
    for (size_t i = maximumFiles_; i < infos.size(); ++i) {
        if (infos[i].filePath != inUse) std::filesystem::remove(infos[i].filePath, ignored);
    }
}

}  // namespace logging
