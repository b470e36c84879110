#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerLog.h"

#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerConfiguration.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerDailyLog.h"
#include "QMMediaPlayerKit/Classes/Core/QMMediaPlayerInfrastructureContext.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/UserDefaults.h"

void QMMediaPlayerLog(int level, const char* file, int line, const char*, const std::string& message) {
    auto settings = QMMediaPlayerInfrastructureContext::settings();
    if (!settings) return;
    QMMediaPlayerDailyLog(settings->logMessageFileDirectoryPath, settings->loggingOption)
        .write(level, file ? file : "", line, message, foundation::Date::now());
}

std::string QMMediaPlayerLogFileDate(foundation::Date date) {
    // Never destroyed: the kit logs from pool threads that run on past exit.
    static const auto& formatter =
        *new foundation::DateFormatter("yyyy-MM-dd", foundation::TimeZone::named("GMT+08:00"));
    std::string day = formatter.string(date);
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.stringForKey(kLastLoggingCreateDateKey) != day) {
        defaults.setString(day, kLastLoggingCreateDateKey);
        defaults.synchronize();
    }
    return day;
}
