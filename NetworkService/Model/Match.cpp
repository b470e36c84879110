#include "NetworkService/Model/Match.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "NetworkService/Helpers/NSDatePXCalendar.h"
#include "NetworkService/Helpers/WNShowableNumber.h"
#include "NetworkService/Helpers/WNText.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/MenuItem.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/WNCollectState.h"
#include "platform/coredata/ManagedObjectContext.h"
#include "platform/coredata/Model.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/Clock.h"
#include "platform/json/JsonModel.h"
#include "platform/log/Log.h"

using coredata::AttributeType;
using coredata::ManagedObjectContext;
using coredata::Predicate;

namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference of timestamp.
constexpr double kReferenceDateOffset = 978307200;

bool isNonEmptyArray(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_array() && !it->empty();
}

// The integer an episode id stands for, read as its row's key is; 0 for none,
// 0, or text that starts with no number.
int64_t episodeId(const nlohmann::json& record) {
    auto it = record.find("id");
    return it == record.end() ? 0 : jsonmodel::integerValueOf<int64_t>(*it).value_or(0);
}

}  // namespace

void Match::describe(coredata::Model& model) {
    auto& entity = model.addEntity(kEntityName);
    entity.addAttribute("programId", AttributeType::Integer).mappedTo({"id"}).readingLeadingInteger();
    for (const char* name : {"liveStatus", "key", "home", "isHighlights", "isRecorded", "type", "deleted", "duration",
                             "position", "total", "liveType", "matchState"})
        entity.addAttribute(name, AttributeType::Integer);
    for (const char* name :
         {"matchId",    "matchTime",  "cName",     "cid",          "showName",    "matchName", "vid",
          "recordedId", "chatRoomId", "commentId", "tLiveLink4H5", "desc",        "gameFType", "gameFName",
          "gameSType",  "round",      "reportId",  "roundId",      "timeSection", "playLink"})
        entity.addAttribute(name, AttributeType::String);
    for (const char* name : {"isVs", "isLive", "isSubscribe", "isFromLiveRequest"})
        entity.addAttribute(name, AttributeType::Boolean);
    for (const char* name : {"timestamp", "matchTimeStamp"}) entity.addAttribute(name, AttributeType::Double);
    for (const char* name : {"score", "imageUrls", "images", "videoIds"})
        entity.addAttribute(name, AttributeType::Transformable);
    entity.addToMany("teams", Team::kEntityName, "relationMatch", /*ordered=*/true).mappedTo({"competitors"});
    entity.addToMany("liveInfos", LiveInfo::kEntityName, "match", /*ordered=*/true).mappedTo({"lives"});
    entity.setPrimaryAttribute("programId");
    entity.setClass<Match>();
}

nlohmann::json Match::score() const { return jsonValue("score"); }

bool Match::namesAMatch() const {
    return !isNil("matchId") && foundation::leadingIntegerFromText<int64_t>(matchId()).value_or(0) != 0;
}

int64_t Match::integerScoreOfTeam(int64_t teamId) const {
    nlohmann::json scores = score();
    if (!scores.is_object()) return 0;
    auto found = scores.find(std::to_string(teamId));
    if (found == scores.end()) return 0;
    // A score may carry more after its number, as "2(4)" its shoot-out; one
    // that cannot be a count is missing, as an absent one is.
    return showableCountOf(*found).value_or(0);
}

nlohmann::json Match::imageUrls() const { return jsonValue("imageUrls"); }

void Match::setIsSubscribe(bool subscribed) {
    std::any old = isNil("isSubscribe") ? std::any() : std::any(isSubscribe());
    setValue("isSubscribe", subscribed);
    didChangeValueForKey("isSubscribe", std::move(old), subscribed);
}

std::any Match::valueForKey(const std::string& key) const {
    if (key == "isSubscribe" && !isNil("isSubscribe")) return isSubscribe();
    return {};
}

std::vector<std::shared_ptr<Team>> Match::teams() const { return objectsAs<Team>("teams"); }

std::vector<std::shared_ptr<LiveInfo>> Match::liveInfos() const { return objectsAs<LiveInfo>("liveInfos"); }

bool Match::shouldImport(const nlohmann::json& record) { return episodeId(record) != 0; }

void Match::willImport(const nlohmann::json& record) {
    // Only a list with members replaces the old one: a later object without
    // its teams or streams keeps those of an earlier one.
    if (isNonEmptyArray(record, "competitors")) setObjects("teams", {});
    if (isNonEmptyArray(record, "lives")) setObjects("liveInfos", {});
}

void Match::didImport(const nlohmann::json&) {
    // A new row is not reserved; the flag starts as NO rather than nil, so
    // the first reservation is a change its observers see.
    if (isNil("isSubscribe")) setValue("isSubscribe", false);
    setValue("timestamp", (foundation::Clock::wallSeconds() - kReferenceDateOffset) * 1000000);
    auto pair = teams();
    if (pair.size() < 2) return;
    storeScores(*pair[0], *pair[1]);
    setValue("home", pair[0]->isHome() ? pair[0]->value("teamId") : pair[1]->value("teamId"));
}

void Match::storeScores(const Team& first, const Team& second) {
    nlohmann::json scores = nlohmann::json::object();
    for (const Team* team : {&first, &second}) {
        // A team without an id has no key to be found under; it is left out
        // rather than filed under a made-up one.
        if (!team->hasTeamId()) {
            WN_LOG_WARN("match %lld: a team without teamId is left out of the scores",
                        static_cast<long long>(programId()));
            continue;
        }
        scores[std::to_string(team->teamId())] = team->score();
    }
    // Every store of the scores is reported, changed or not: a status
    // refresh that keeps the score still tells the match's observers.
    nlohmann::json old = score();
    setJsonValue("score", scores);
    didChangeValueForKey("score", std::move(old), scores);
}

bool Match::isReversedOrder() const { return equalsIgnoringCase(cName(), "NBA"); }

Match::Sides Match::sides() const {
    Sides found;
    coredata::Value homeId = value("home");
    for (auto& team : teams()) {
        bool isHomeTeam = team->value("teamId") == homeId;
        if (isHomeTeam && !found.home) found.home = team;
        if (!isHomeTeam && !found.away) found.away = team;
    }
    return found;
}

std::vector<std::shared_ptr<Team>> Match::matchTeams() const {
    Sides found = sides();
    auto first = isReversedOrder() ? found.away : found.home;
    auto second = isReversedOrder() ? found.home : found.away;
    std::vector<std::shared_ptr<Team>> ordered;
    if (!first) return ordered;
    ordered.push_back(first);
    if (second) ordered.push_back(second);
    return ordered;
}

int64_t Match::leftTeamId() const {
    auto ordered = matchTeams();
    return ordered.empty() ? 0 : ordered.front()->teamId();
}

int64_t Match::rightTeamId() const {
    auto ordered = matchTeams();
    return ordered.empty() ? 0 : ordered.back()->teamId();
}

bool Match::containsTeamWithId(int64_t teamId) const {
    auto all = teams();
    return std::any_of(all.begin(), all.end(), [teamId](const auto& team) { return team->teamId() == teamId; });
}

std::string Match::campWithTeamId(int64_t teamId) const {
    int64_t homeId = isReversedOrder() ? rightTeamId() : leftTeamId();
    int64_t awayId = isReversedOrder() ? leftTeamId() : rightTeamId();
    if (teamId == homeId) return "1";
    if (teamId == awayId) return "2";
    return "0";
}

void Match::subscribeToMatch(const std::shared_ptr<Match>& match, Completion completion) {
    setReservation(match, true, std::move(completion));
}

void Match::unsubscribeToMatch(const std::shared_ptr<Match>& match, Completion completion) {
    setReservation(match, false, std::move(completion));
}

void Match::setReservation(const std::shared_ptr<Match>& match, bool subscribed, Completion completion) {
    if (!match) return;
    // A failed save gives the row back what it held, so a failed second
    // reservation of a reserved match leaves it reserved.
    bool before = match->isSubscribe();
    match->setIsSubscribe(subscribed);
    std::weak_ptr<Match> weak = match;
    coredata::Stack::shared().defaultContext().saveToPersistentStore(
        [weak, before, subscribed, completion = std::move(completion)](
            bool, const std::optional<coredata::StoreError>& error) {
            WNCollectState::endSave(
                error, subscribed ? "预约失败" : "取消预约失败",
                [&] {
                    if (auto row = weak.lock()) row->setIsSubscribe(before);
                },
                completion);
        });
}

void Match::emptyMatch(const std::vector<std::shared_ptr<Match>>& matches, Completion completion) {
    if (matches.empty()) return;
    // Each row with the flag it held, given back when the save fails.
    std::vector<std::pair<std::weak_ptr<Match>, bool>> rows;
    for (const auto& match : matches) {
        if (!match) continue;
        rows.emplace_back(match, match->isSubscribe());
        match->setIsSubscribe(false);
    }
    coredata::Stack::shared().defaultContext().saveToPersistentStore(
        [rows, completion = std::move(completion)](bool, const std::optional<coredata::StoreError>& error) {
            WNCollectState::endSave(
                error, "清空预约失败",
                [&] {
                    for (const auto& [weak, before] : rows)
                        if (auto row = weak.lock()) row->setIsSubscribe(before);
                },
                completion);
        });
}

std::vector<std::shared_ptr<Match>> Match::subscribedMatch() {
    coredata::FetchRequest request{kEntityName, Predicate::format("isSubscribe == 1"), {}};
    return ManagedObjectContext::cast<Match>(coredata::Stack::shared().defaultContext().execute(request));
}

std::vector<std::shared_ptr<Match>> Match::fetchAllMatchWithMenuItem(const std::shared_ptr<MenuItem>& menuItem,
                                                                     foundation::Date date,
                                                                     std::shared_ptr<Match>* firstMatch) {
    std::string dayPattern = NSDatePXCalendar::pxc_dateStringWithFormat(date, "yyyyMMdd") + "*";
    Predicate day = Predicate::format("matchTime LIKE %@ AND deleted != 1", {dayPattern});
    if (menuItem && menuItem->resourceType() == MenuItem::kTypeHot) {
        day = day && Predicate::format("key == 1");
    } else if (menuItem) {
        auto ids = menuItem->fetchAllMenuIds();
        if (ids && !ids->empty()) day = day && Predicate::format("cid IN %@", {*ids});
    }
    auto fetch = [&](const char* state) {
        coredata::FetchRequest request{kEntityName, Predicate::format(state) && day,
                                       coredata::SortDescriptor::list("matchTime,timestamp", true)};
        return ManagedObjectContext::cast<Match>(coredata::Stack::shared().defaultContext().execute(request));
    };
    auto ended = fetch("liveStatus == 2");
    auto others = fetch("liveStatus != 2");
    if (firstMatch) *firstMatch = !others.empty() ? others.front() : (!ended.empty() ? ended.front() : nullptr);
    ended.insert(ended.end(), others.begin(), others.end());
    return ended;
}
