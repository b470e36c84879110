#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/coredata/ManagedObject.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/KeyValueObservable.h"

namespace coredata {
class Model;
}
class LiveInfo;
class MenuItem;
class Team;

// One episode of the live schedule: a match between two competitors or a
// single programme, with its state, times, teams, streams and the ids of its
// chat room, comments and live text. Rows are imported from the match
// interface (identified by the episode id, "id" → programId) and used on the
// main thread only. Its isSubscribe can be observed (key "isSubscribe"), and
// so can its score (key "score"), reported at every import that stores it.
class Match : public coredata::ManagedObject, public foundation::KeyValueObservable {
public:
    static constexpr const char* kEntityName = "Match";
    // liveStatus values; kLiveAgain is a second live state shown like kLive.
    static constexpr int kNotStarted = 0;
    static constexpr int kLive = 1;
    static constexpr int kEnded = 2;
    static constexpr int kLiveAgain = 3;

    static void describe(coredata::Model& model);

    // ---- attributes
    int64_t programId() const { return integerValue("programId"); }
    bool hasProgramId() const { return !isNil("programId"); }
    std::string matchId() const { return stringValue("matchId"); }
    // Whether matchId names a match: present and starting with a non-zero
    // integer.
    bool namesAMatch() const;
    int64_t liveStatus() const { return integerValue("liveStatus"); }
    bool hasStarted() const { return liveStatus() != kNotStarted; }
    std::string matchTime() const { return stringValue("matchTime"); }
    double timestamp() const { return doubleValue("timestamp"); }
    std::string cName() const { return stringValue("cName"); }
    // The programme's own title, for an event without two sides.
    std::string showName() const { return stringValue("showName"); }
    std::string cid() const { return stringValue("cid"); }
    std::string matchName() const { return stringValue("matchName"); }
    // The recording's ids: vid when the service cut one, else recordedId.
    std::string vid() const { return stringValue("vid"); }
    std::string recordedId() const { return stringValue("recordedId"); }
    // Whether a live stream of the match is on the air now.
    bool isLive() const { return boolValue("isLive"); }
    bool isVs() const { return boolValue("isVs"); }
    int64_t home() const { return integerValue("home"); }
    // teamId (as decimal text) → that team's score text.
    nlohmann::json score() const;
    // The team's score in the score dictionary as the integer it starts with
    // ("2(4)" is 2); 0 when it has none or one that cannot be a count ("-7").
    int64_t integerScoreOfTeam(int64_t teamId) const;
    nlohmann::json imageUrls() const;
    int64_t isHighlights() const { return integerValue("isHighlights"); }
    int64_t isRecorded() const { return integerValue("isRecorded"); }
    std::string gameFType() const { return stringValue("gameFType"); }
    // The sport's name ("足球", "篮球", ...).
    std::string gameFName() const { return stringValue("gameFName"); }
    int64_t type() const { return integerValue("type"); }
    bool isSubscribe() const { return boolValue("isSubscribe"); }
    // Sets the attribute and tells the observers of "isSubscribe".
    void setIsSubscribe(bool subscribed);
    std::any valueForKey(const std::string& key) const override;

    // ---- relationships
    std::vector<std::shared_ptr<Team>> teams() const;
    std::vector<std::shared_ptr<LiveInfo>> liveInfos() const;

    // ---- import hooks
    bool shouldImport(const nlohmann::json& record) override;
    void willImport(const nlohmann::json& record) override;
    void didImport(const nlohmann::json& record) override;

    // ---- teams in display order
    // [home, away]; a competition named "NBA" (any case) shows [away, home].
    std::vector<std::shared_ptr<Team>> matchTeams() const;
    int64_t leftTeamId() const;
    int64_t rightTeamId() const;
    bool containsTeamWithId(int64_t teamId) const;
    // "1" home, "2" away, "0" anyone else: the chat and the bullet comments
    // send these, so "1" is always the home team.
    std::string campWithTeamId(int64_t teamId) const;

    // ---- reservations and day lists of the default context
    using Completion = std::function<void(bool success)>;
    // The flag changes at once; a failed save is logged, gives each row back
    // the flag it held before the call and completes with false. The end of
    // the save, either way, is posted (WNCollectState::kSaveEndedNotification).
    static void subscribeToMatch(const std::shared_ptr<Match>& match, Completion completion);
    static void unsubscribeToMatch(const std::shared_ptr<Match>& match, Completion completion);
    // Cancels every reservation of the list with one save; an empty list
    // does nothing and never completes.
    static void emptyMatch(const std::vector<std::shared_ptr<Match>>& matches, Completion completion);
    // Every reserved match, in no particular order.
    static std::vector<std::shared_ptr<Match>> subscribedMatch();
    // The stored rows of one day for a hall menu: ended rows first, then the
    // others, each by matchTime and import time. firstMatch receives the
    // first row of the second group, else the first of the first. Withdrawn
    // rows are left out.
    static std::vector<std::shared_ptr<Match>> fetchAllMatchWithMenuItem(const std::shared_ptr<MenuItem>& menuItem,
                                                                         foundation::Date date,
                                                                         std::shared_ptr<Match>* firstMatch);

private:
    struct Sides {
        std::shared_ptr<Team> home;
        std::shared_ptr<Team> away;
    };
    Sides sides() const;
    bool isReversedOrder() const;
    void storeScores(const Team& first, const Team& second);
    static void setReservation(const std::shared_ptr<Match>& match, bool subscribed, Completion completion);
};
