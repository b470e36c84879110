#include "Classes/Helpers/WNUtitiesMethod.h"

#include <cstdlib>

#include "NetworkService/Model/Match.h"
#include "platform/foundation/Device.h"
#include "platform/ui/UserNotifications.h"

namespace {

// How long before the start the early reminder fires, in seconds.
constexpr double kEarlyReminderLead = 600;

double systemVersion() { return std::atof(foundation::Device::current().systemVersion.c_str()); }

std::string matchIdText(const Match& match) {
    return match.hasProgramId() ? std::to_string(match.programId()) : std::string();
}

std::string reminderName(const Match& match) {
    if (!match.matchName().empty()) return match.matchName();
    if (!match.cName().empty()) return match.cName();
    return match.type() == 0 ? "比赛" : "节目";
}

}  // namespace

void WNUtitiesMethod::addMatchLocalNotification(const Match& match) {
    auto start = dateFromString(match.matchTime(), "yyyyMMddHHmmss");
    if (!start) return;
    double ahead = start->timeIntervalSince(foundation::Date::now());
    if (ahead <= 0) return;
    std::string identifier = matchIdText(match);
    if (ahead > kEarlyReminderLead)
        addMatchLocalNotification(identifier, match.matchTime(), reminderName(match), kEarlyReminderLead);
    addMatchLocalNotification(identifier, match.matchTime(), reminderName(match), 0);
}

void WNUtitiesMethod::addMatchLocalNotification(const std::string& matchId, const std::string& matchTime,
                                                const std::string& matchName, double leadSeconds) {
    auto start = dateFromString(matchTime, "yyyyMMddHHmmss");
    if (!start) return;
    ui::LocalNotification reminder;
    reminder.fireDate = start->addingTimeInterval(-leadSeconds);
    if (leadSeconds > 0) {
        int minutes = static_cast<int>(leadSeconds / 60);
        reminder.alertBody = "您预约的" + matchName + "将于" + std::to_string(minutes) + "分钟之后开始，千万不要错过！";
        // The later-reminder and play actions belong to the early reminder only.
        if (systemVersion() >= 8) reminder.category = kSubscribeMatchCategory;
    } else {
        reminder.alertBody = "您预约的" + matchName + "已经开始，精彩不容错过！";
    }
    reminder.userInfo = {{kLocalNotifyMatchID, matchId},
                         {kLocalNotifyMatchTime, matchTime},
                         {kLocalNotifyTypeKey, kLocalNotifyType},
                         {kLocalNotifyMatchName, matchName}};
    ui::UserNotifications::shared().scheduleLocalNotification(std::move(reminder));
}

void WNUtitiesMethod::cancelMatchLocalNotification(const Match& match) {
    auto& center = ui::UserNotifications::shared();
    std::string identifier = matchIdText(match);
    auto scheduled = center.scheduledLocalNotifications();
    center.cancelAllLocalNotifications();
    for (auto& reminder : scheduled) {
        auto id = reminder.userInfo.find(kLocalNotifyMatchID);
        if (id != reminder.userInfo.end() && id->second == identifier) continue;
        center.scheduleLocalNotification(std::move(reminder));
    }
}
