#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <system_error>

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"
#include "platform/foundation/DateFormatter.h"

namespace fs = std::filesystem;

namespace {

// Appends come from the main thread, the player's delegate queue and the
// URL session queues; one lock keeps lines whole and the roll-over exact.
std::mutex& appendMutex() {
    static std::mutex mutex;
    return mutex;
}

const foundation::TimeZone& logZone() {
    static const foundation::TimeZone zone = *foundation::TimeZone::named("GMT+08:00");
    return zone;
}

bool hasEnding(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool isDailyLogName(const std::string& name) {
    return name.rfind(QMMediaPlayerDailyLog::kFilePrefix, 0) == 0 && hasEnding(name, ".log");
}

// The highest continuation number among the daily files of any day: the
// number after the first space of "player-daily-<day> <n>.log".
long highestContinuation(const std::string& directory) {
    long highest = 0;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isDailyLogName(name)) continue;
        const std::string stem = name.substr(0, name.size() - 4);
        const size_t space = stem.find(' ');
        if (space == std::string::npos) continue;
        const std::string number = stem.substr(space + 1, stem.find(' ', space + 1) - space - 1);
        highest = std::max(highest, std::strtol(number.c_str(), nullptr, 10));
    }
    return highest;
}

std::string numberedName(const std::string& base, long index) {
    return index == 0 ? base + ".log" : base + " " + std::to_string(index) + ".log";
}

int64_t sizeOf(const std::string& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

}  // namespace

QMMediaPlayerDailyLog::QMMediaPlayerDailyLog(std::string directory, int64_t options)
    : directory_(std::move(directory)), options_(options) {
    // File names are joined to the folder by plain concatenation.
    if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
}

std::string QMMediaPlayerDailyLog::levelName(int level) {
    switch (level) {
        case QMMediaPlayerLogLevelInfo: return "INFO";
        case QMMediaPlayerLogLevelWarn: return "WARN";
        case QMMediaPlayerLogLevelError: return "ERROR";
        case QMMediaPlayerLogLevelFatal: return "FATAL";
        default: return "DEBUG";
    }
}

std::string QMMediaPlayerDailyLog::formatLine(int level, const std::string& file, int line, const std::string& message,
                                              foundation::Date now) {
    // Never destroyed: the kit logs from pool threads that run on past exit.
    static const auto& stamp = *new foundation::DateFormatter("yyyy-MM-dd HH:mm:ss.SSS", logZone());
    const std::string fileName = file.substr(file.rfind('/') + 1);
    return "[" + stamp.string(now) + "][" + levelName(level) + "] - " + fileName + "(" + std::to_string(line) +
           ") |- " + QMMediaPlayerMaskSecrets(message) + "\n";
}

std::string QMMediaPlayerDailyLog::currentFileName(foundation::Date now) const {
    const std::string base = kFilePrefix + QMMediaPlayerLogFileDate(now);
    const long index = highestContinuation(directory_);
    const std::string name = numberedName(base, index);
    if (sizeOf(directory_ + name) >= kMaximumFileSize) return numberedName(base, index + 1);
    return name;
}

void QMMediaPlayerDailyLog::write(int level, const std::string& file, int line, const std::string& message,
                                  foundation::Date now) const {
    if (!(options_ & (kConsole | kFile))) return;
    const std::string text = formatLine(level, file, line, message, now);
    if (options_ & kConsole) std::fprintf(stdout, "** %s", text.c_str());
    if (!(options_ & kFile)) return;
    std::lock_guard lock(appendMutex());
    std::error_code ignored;
    fs::create_directories(directory_, ignored);
    std::ofstream out(directory_ + currentFileName(now), std::ios::binary | std::ios::app);
    if (out) out << text;
}

void QMMediaPlayerDailyLog::pruneOldFiles(const std::string& directory, foundation::Date now) {
    // Yesterday first: the day text records the last day asked for.
    const std::string yesterday = kFilePrefix + QMMediaPlayerLogFileDate(now.addingTimeInterval(-86400));
    const std::string today = kFilePrefix + QMMediaPlayerLogFileDate(now);
    std::lock_guard lock(appendMutex());
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isDailyLogName(name) || name.rfind(yesterday, 0) == 0 || name.rfind(today, 0) == 0) continue;
        std::error_code ignored;
        if (it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
}

std::vector<QMMediaPlayerDailyLog::MailAttachment> QMMediaPlayerDailyLog::mailAttachments(
    const std::string& directory) {
    std::vector<MailAttachment> attachments;
    std::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        // A link could lead anywhere; only the files the kit and the engine wrote go out.
        if (!(isDailyLogName(name) || name == kEngineLogName) || !it->is_regular_file(ignored) ||
            it->is_symlink(ignored))
            continue;
        std::ifstream file(it->path(), std::ios::binary);
        if (!file) continue;
        MailAttachment attachment{name, {}};
        // Line by line, so a long log never becomes one huge pattern match.
        for (std::string line; std::getline(file, line);) {
            attachment.text += QMMediaPlayerMaskSecrets(line);
            if (!file.eof()) attachment.text += '\n';
        }
        if (file.bad()) continue;
        attachments.push_back(std::move(attachment));
    }
    std::sort(attachments.begin(), attachments.end(),
              [](const MailAttachment& a, const MailAttachment& b) { return a.fileName < b.fileName; });
    return attachments;
}

std::string QMMediaPlayerMaskSecrets(const std::string& text) {
    // The engine hands its proxy's credentials on as username= and password=.
    static const std::regex query(R"((^|[?&\s"'])(token|devicekey|username|password)=([^&\s"'#]*))", std::regex::icase);
    static const std::regex json(R"re("(token|devicekey|username|password)"\s*:\s*"(?:[^"\\]|\\.)*")re",
                                 std::regex::icase);
    static const std::regex userInfo(R"(://[^/\s"'@]*@)");
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool named = lower.find("token") != std::string::npos || lower.find("devicekey") != std::string::npos ||
                       lower.find("username") != std::string::npos || lower.find("password") != std::string::npos;
    const bool credentialsInUrl = lower.find("://") != std::string::npos && lower.find('@') != std::string::npos;
    if (!named && !credentialsInUrl) return text;
    std::string masked = text;
    if (named) {
        masked = std::regex_replace(masked, query, "$1$2=***");
        masked = std::regex_replace(masked, json, "\"$1\":\"***\"");
    }
    if (credentialsInUrl) masked = std::regex_replace(masked, userInfo, "://***@");
    return masked;
}
