// Replies of the sports data interfaces come from the network: episodes,
// rank lists, line-ups, statistics, previews, live events, the month's
// episode counts and the support counters. Any bytes must give records (or
// none) that the hall, the match page and the data tab can read, without
// crashing or reading out of bounds. The first byte picks the request, the
// rest is the reply.
#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "NetworkService/API/WNActionAPI.h"
#include "NetworkService/API/WNHallMatchAPI.h"
#include "NetworkService/API/WNMatchAPI.h"
#include "NetworkService/API/WNMatchPreviewAPI.h"
#include "NetworkService/API/WNRankAPI.h"
#include "NetworkService/API/WNSquadsAPI.h"
#include "NetworkService/API/WNStatisticAPI.h"
#include "NetworkService/API/WNUpDownAPI.h"
#include "NetworkService/Model/Competition.h"
#include "NetworkService/Model/LiveInfo.h"
#include "NetworkService/Model/Match.h"
#include "NetworkService/Model/Player.h"
#include "NetworkService/Model/Rank.h"
#include "NetworkService/Model/Squads.h"
#include "NetworkService/Model/Statistic.h"
#include "NetworkService/Model/Team.h"
#include "NetworkService/Model/UpDown.h"
#include "platform/foundation/Date.h"
#include "tests/fuzz/app/ModelReplies.h"

using fuzzsupport::ModelReplies;
using fuzzsupport::Read;

namespace {

template <class Request>
std::shared_ptr<Request> deliver(const nlohmann::json& reply, void (*prepare)(Request&) = nullptr) {
    auto request = WNRequest::createRequestWithDelegate<Request>(nullptr);
    if (prepare) prepare(*request);
    ModelReplies::deliver(*request, reply);
    return request;
}

void readMatches(const nlohmann::json& reply, unsigned kind) {
    auto request = WNRequest::createRequestWithDelegate<WNMatchAPI>(nullptr);
    request->requestType = kind;
    request->setDate(foundation::Date::now());
    ModelReplies::deliver(*request, reply);
    for (const auto& match : request->matches()) {
        Read(match->score(), match->imageUrls(), match->matchTime(), match->timestamp(), match->isLive());
        Read(match->integerScoreOfTeam(match->leftTeamId()), match->campWithTeamId(match->rightTeamId()));
        for (const auto& team : match->matchTeams()) Read(team->teamName(), team->teamlogo(), team->score());
        for (const auto& live : match->liveInfos()) Read(live->liveId(), live->name(), live->liveStatus());
    }
}

void readRanks(const nlohmann::json& reply) {
    auto request = deliver<WNRankAPI>(reply, [](WNRankAPI& r) { r.cid = "4"; });
    for (const auto& competition : request->competitions())
        for (const auto& rank : competition->rankInfo()) Read(rank->type(), rank->h5Url(), rank->competitionInfo());
}

void readSquads(const nlohmann::json& reply) {
    auto request = deliver<WNSquadsAPI>(reply, [](WNSquadsAPI& r) { r.matchId = "9001"; });
    for (const auto& squad : request->squads()) {
        Read(squad->formation(), squad->ground(), squad->tid());
        for (const auto& players : {squad->starting(), squad->substitution()})
            for (const auto& player : players) Read(player->name(), player->number(), player->position());
    }
}

// The match page reads each team's record of the statistics.
void readStatistics(const nlohmann::json& reply) {
    auto request = deliver<WNStatisticAPI>(reply, [](WNStatisticAPI& r) { r.setMatchId("9001"); });
    for (const auto& row : request->responseModel())
        if (const auto* record = std::any_cast<nlohmann::json>(&row)) Read(Statistic::statisticWithEntry(*record));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = ModelReplies::pick("sports", data, size);
    if (!input) return 0;
    const nlohmann::json& reply = input->reply;
    switch (input->choice % 10) {
        case 0: readMatches(reply, WNMatchAPI::kDayList); break;
        case 1: readMatches(reply, WNMatchAPI::kDetail); break;
        case 2: readMatches(reply, WNMatchAPI::kStatusRefresh); break;
        case 3: readRanks(reply); break;
        case 4: readSquads(reply); break;
        case 5: readStatistics(reply); break;
        case 6: deliver<WNProspectAPI>(reply, [](WNProspectAPI& r) { r.setMatchId("9001"); }); break;
        case 7: Read(deliver<WNActionAPI>(reply)->actions()); break;
        case 8: {
            auto counts = deliver<WNHallMatchAPI>(reply, [](WNHallMatchAPI& r) { r.setDate(foundation::Date::now()); });
            Read(counts->counts(), counts->validDays());
            break;
        }
        default: Read(deliver<WNUpDownAPI>(reply)->upDown()); break;
    }
    ModelReplies::settle();
    return 0;
}
