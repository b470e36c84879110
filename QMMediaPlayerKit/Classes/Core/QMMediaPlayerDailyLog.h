#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"

// The kit's log lines and the daily files they go to. Files are named
// "player-daily-<day>.log", then "player-daily-<day> <n>.log" once the
// current one reaches kMaximumFileSize; days and time stamps are in
// GMT+08:00. One process-wide lock serialises every append.
class QMMediaPlayerDailyLog {
public:
    static constexpr int64_t kMaximumFileSize = 5242880;
    static constexpr const char* kFilePrefix = "player-daily-";
    static constexpr const char* kEngineLogName = "rvn-service.log";
    static constexpr int kConsole = 1;
    static constexpr int kFile = 2;

    // options is the loggingOption bit set.
    QMMediaPlayerDailyLog(std::string directory, int64_t options);

    void write(int level, const std::string& file, int line, const std::string& message, foundation::Date now) const;

    // "[stamp][LEVEL] - file(line) |- message\n", secrets masked.
    static std::string formatLine(int level, const std::string& file, int line, const std::string& message,
                                  foundation::Date now);
    static std::string levelName(int level);
    // The file the next line goes to, created on demand.
    std::string currentFileName(foundation::Date now) const;

    // Removes the daily log files of days before yesterday from directory;
    // every other entry (the engine log and its backups, anything else put
    // there) stays.
    static void pruneOldFiles(const std::string& directory, foundation::Date now);

    struct MailAttachment {
        std::string fileName;
        std::string text;
    };
    // What a support mail may carry from directory: the daily logs and the
    // engine log, in name order, each read whole with its secrets masked.
    // Anything else there, links and unreadable files are left out.
    static std::vector<MailAttachment> mailAttachments(const std::string& directory);

private:
    std::string directory_;
    int64_t options_;
};

// The text with the values of the stream requests' secrets (token,
// devicekey) and of proxy credentials (username, password, and the user
// part of a URL) replaced by "***", in query form and in JSON form.
std::string QMMediaPlayerMaskSecrets(const std::string& text);
