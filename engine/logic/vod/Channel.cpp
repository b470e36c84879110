#include "engine/logic/vod/Channel.h"

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Session.h"

namespace logic::vod {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::MetaSegment;

namespace {

constexpr LogScope kChannelLog{"logic::vod::Channel"};

SchedulePasses::Rules OnDemandRules() {
    SchedulePasses::Rules rules;
    rules.othersWithoutUrgent = true;
    rules.backSkipsCdnOnly = true;
    return rules;
}

// File video types that the player fetches as one whole file.
bool IsWholeFileVideoType(int64_t vtype) {
    static constexpr int64_t kListed[] = {23, 24, 25, 26, 29, 30, 31, 32, 33, 34, 59};
    if (vtype >= 92 && vtype <= 123) return true;
    return std::find(std::begin(kListed), std::end(kListed), vtype) != std::end(kListed);
}

}  // namespace

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindVod, playUrl, parsedUrl, manager, ioService, listener), passes_(*this, OnDemandRules()) {
    context_.SetPlayType("vod");
}

Channel::~Channel() = default;

std::shared_ptr<core::storage::Bucket> Channel::GetBucket() {
    return ChooseBucket(context_.GetSettings().vodStorageMemoryOnly);
}

void Channel::AnalyseMediaType() {
    const auto param = [this](const char* key) {
        return params_.playParams.isMember(key) ? params_.playParams.find(key).asString() : std::string();
    };
    if (param("mediatype") == "mp4") {
        playUrl_.query["tss"] = "no";
        params_.redirectMode = true;
        return;
    }
    const auto found = playUrl_.query.find("vtype");
    const int64_t vtype = found == playUrl_.query.end() ? 0 : core::common::ToInt64(found->second);
    params_.redirectMode = false;
    if (param("ext") == "m3u8") return;
    params_.redirectMode = IsWholeFileVideoType(vtype);
}

void Channel::SetCommonGslbParams(std::map<std::string, std::string>& query,
                                  const core::supernode::Enviroment& environment, bool wholeFile) {
    query["format"] = "1";
    query["expect"] = environment.GetSettings().defaultGslbExpect;
    if (wholeFile) {
        query["tss"] = "no";
        return;
    }
    if (query["tss"] != "ios") query["tss"] = environment.DefaultGslbTss();
    const std::string m3v = query["m3v"];
    if (m3v.empty() || m3v == "0") query["m3v"] = environment.DefaultGslbM3v();
}

// Prepares the scheduler request of the play URL and starts the open
// sequence; a play URL that is itself an engine playlist skips the scheduler.
bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    AnalyseMediaType();
    core::supernode::Enviroment& environment = GetEnvironment();
    SetCommonGslbParams(playUrl_.query, environment, params_.redirectMode);
    open_.gslbRequestUrl = playUrl_.ToString();
    if (!params_.directMetaMode) {
        RequestGslb();
        return true;
    }
    open_.gslbEncryptUrl =
        "http://" + environment.GetServiceHost(core::supernode::Enviroment::kSchedulerHost) + "/recommend?format=1";
    open_.attempts.gslbServerResponseCode = 200;
    open_.attempts.gslbServerErrorCode = 0;
    BuildDirectNodeList();  // the play URL itself as the one node
    RequestMeta();
    return true;
}

bool Channel::StartSchedule() {
    // Without a pool the channel still plays from what it has; a pool that
    // cannot start fails the open.
    if (!StartTransports() && peers_.pool) return false;
    meta_.BuildM3u8(-1, true);
    StartTimer(kScheduleTimer, scheduleTimer_, kScheduleInterval);
    if (params_.openedBySlice || params_.playerInitialPosition < 0) return true;
    int64_t summed = 0;
    for (const MetaSegment& segment : meta_.segments) {
        summed += segment.duration;
        if (summed < params_.playerInitialPosition) continue;
        player_.urgentSegmentId = segment.id;
        player_.urgentIndex = static_cast<int64_t>(segment.index);
        urgentSetTime = GetTickMicroseconds();
        urgentSegmentTime = segment.startTimeActual;
        break;
    }
    return true;
}

void Channel::OnTimer(int32_t argument, protocol::base::Timer* timer, int error) {
    if (argument != kScheduleTimer || !peers_.opened) return;
    RunSchedule(false);
    StartTimer(kScheduleTimer, scheduleTimer_, kScheduleInterval);
}

void Channel::Rebase(int64_t now, const MetaSegment& segment, int64_t segmentId) {
    player_.urgentSegmentId = segmentId;
    urgentSetTime = now;
    urgentSegmentTime = segment.startTimeActual;
}

// The urgent segment follows real time from the last re-base, at most a
// minute (plus the player's own limit) ahead, never past the player.
void Channel::AdvanceUrgent(int64_t now, bool& rebase) {
    const int64_t index = meta_.FindSegmentIndex(player_.urgentSegmentId);
    if (index < 0) {
        rebase = true;
        return;
    }
    if (urgentSetTime <= 0) urgentSetTime = now;
    const int64_t limit = (now - urgentSetTime) / 1000 +
                          static_cast<int64_t>(context_.GetTuning().specialPlayerTimeLimit) * 1000 + kUrgentLead;
    for (size_t i = static_cast<size_t>(index); i < meta_.segments.size(); ++i) {
        const MetaSegment& segment = meta_.segments[i];
        if (segment.startTimeActual - urgentSegmentTime > limit || segment.id > player_.playerSegmentId) break;
        player_.urgentSegmentId = segment.id;
    }
}

void Channel::SetPlayerSegment(bool fromPlayer, int64_t segmentId) {
    if (meta_.segments.empty()) {
        base::Channel::SetPlayerSegment(fromPlayer, segmentId);
        return;
    }
    if (fromPlayer && GetEnvironment().IsBuiltinAppId()) {
        player_.urgentSegmentId = player_.playerSegmentId = lastPlayerSegmentId = segmentId;
        return;
    }
    const MetaSegment* segment = meta_.FindSegment(segmentId);
    if (segment == nullptr) return;
    // The player still reads the skipped part's segments; they must not pull
    // the urgent segment back.
    if (params_.playerSkipPosition >= 1 && player_.skipDone && segment->id < player_.playerSkipEndSegmentId &&
        !player_.playerBufferSkipped)
        return;
    const int64_t now = GetTickMicroseconds();
    bool rebase = player_.urgentSegmentId < 0 || player_.urgentSegmentId > segmentId;
    if (!rebase && fromPlayer && lastPlayerSegmentId + 1 < segmentId) {
        player_.playerSegmentId = lastPlayerSegmentId = segmentId;
        rebase = true;
    } else if (!rebase) {
        AdvanceUrgent(now, rebase);
    }
    if (fromPlayer) player_.playerSegmentId = lastPlayerSegmentId = segmentId;
    if (rebase) Rebase(now, *segment, segmentId);
    kChannelLog(kLogTrace, "update urgent segment(%ld/%ld msec), urgent segment id(%ld) for channel(%s)", urgentSetTime,
                urgentSegmentTime, player_.urgentSegmentId, id.c_str());
}

int64_t Channel::Seek(int64_t mediaTime) {
    const MetaSegment* segment = FindSegmentByTime(mediaTime);
    if (segment == nullptr) return -1;
    Rebase(GetTickMicroseconds(), *segment, segment->id);
    kChannelLog(kLogInfo,
                "Update player urgent time(%ld msec), segment id(%ld/%ld), segment time(%ld/%ld), "
                "duration(%ld/%ld) for channel(%s)",
                mediaTime, player_.urgentSegmentId, static_cast<int64_t>(segment->index), segment->startTimeActual,
                segment->startTime, segment->duration, meta_.GetHeader().totalDuration, id.c_str());
    RunSchedule(false);
    return player_.urgentSegmentId;
}

// The skip is applied once everything from the player's first segment up
// to the skip's begin is complete.
void Channel::ApplySkip() {
    if (params_.playerSkipPosition < 1 || player_.playerSkipBeginSegmentId < 0 || player_.skipDone) return;
    for (const MetaSegment& segment : meta_.segments) {
        if (segment.id >= player_.playerSkipBeginSegmentId) {
            kChannelLog(kLogInfo, "Schedule to skip segment(%ld) for channel(%s)", player_.playerSkipEndSegmentId,
                        id.c_str());
            player_.skipDone = true;
            player_.urgentSegmentId = std::max(player_.urgentSegmentId, player_.playerSkipEndSegmentId);
            return;
        }
        if (segment.completedTime == 0 &&
            (player_.playerSkipInitSegmentId < 0 || segment.id >= player_.playerSkipInitSegmentId)) {
            return;
        }
    }
}

void Channel::RunSchedule(bool p2pTriggered) {
    const int64_t now = GetTickMicroseconds();
    if (peers_.paused) return;
    kChannelLog(kLogTrace, "Schedule %s for channel(%s) ...", "multi mode", id.c_str());
    player_.scheduleTime = now;
    UpdatePeerSpeeds(now, peers_.stablePeers);
    ApplySkip();
    SetPlayerSegment(false, player_.urgentSegmentId);
    player_.urgentIndex = passes_.UpdateUrgentWindow(true);
    passes_.RefreshPeers(now);
    // A player fetching ahead must not make the CDN drop the segment it is
    // still reading: ranges are dropped only before the earliest awaited one.
    meta_.urgentSegmentId = FrontSegmentId(now);
    player_.urgentIncompleteCount = CountUrgentIncomplete();
    const int32_t stableCount =
        player_.urgentIndex != -1 && !peers_.stablePeers.empty() ? ScheduleStablePeers(player_.urgentIndex) : 0;
    player_.otherPeerRequestCount = ScheduleOtherPeers(player_.urgentIndex == -1 ? 0 : player_.urgentIndex);
    UpdateStateDurations();
    const int64_t urgentPieces =
        player_.urgentIndex >= 0
            ? static_cast<int64_t>(meta_.segments[static_cast<size_t>(player_.urgentIndex)].pieces.size())
            : 0;
    kChannelLog(kLogTrace,
                "Schedule %d piece request(s) to %d stable peer(s), %d to %d other peer(s), "
                "channel(%s), urgent(%d/%d)",
                stableCount, static_cast<int>(peers_.stablePeers.size()), player_.otherPeerRequestCount,
                static_cast<int>(peers_.otherPeers.size()), id.c_str(), static_cast<int>(player_.urgentIndex),
                static_cast<int>(urgentPieces));
}

// Stable peers still busy with segments away from an incomplete urgent one
// are called back so that the urgent segment gets the CDN first. A download
// that a waiting player request needs is not far, wherever urgent moved.
void Channel::CancelFarStablePeers(int64_t now) {
    const MetaSegment* urgent = meta_.FindSegment(player_.urgentSegmentId);
    if (urgent == nullptr || urgent->completedTime > 0) return;
    for (const std::shared_ptr<base::Peer>& peer : PeerList(peers_.stablePeers)) {
        const int64_t pendingSegment = peer->firstPendingSegmentId();
        if (peer->pendingRequestCount() < 1 || pendingSegment == player_.urgentSegmentId ||
            player_.awaitedSegments.count(pendingSegment) > 0) {
            continue;
        }
        protocol::base::Session* session = peer->session().get();
        kChannelLog(kLogInfo,
                    "[%s]Cancel far downloading stable peer, segment(%ld), pending(%d), id(%s), "
                    "address(%s) for channel(%s)",
                    session ? session->name.c_str() : "", pendingSegment, peer->pendingRequestCount(),
                    session ? session->remoteId.c_str() : "", session ? session->addressText.c_str() : "", id.c_str());
        ReleasePeerPieces(peer);
        CancelPeerRequests(now, false, peer);
    }
}

// Index of the first segment to serve: a segment a player request waits for
// comes before the urgent one, so a download that was dropped (cancelled,
// timed out, its session gone) is asked again first.
int64_t Channel::FrontIndex(int64_t now, int64_t urgentAt) {
    const int64_t front = meta_.FindSegmentIndex(FrontSegmentId(now));
    return front >= 0 && (urgentAt < 0 || front < urgentAt) ? front : urgentAt;
}

int32_t Channel::ScheduleStablePeers(int64_t startIndex) {
    const int64_t now = GetTickMicroseconds();
    const int64_t budget = GetUrgentDuration(GetEnvironment().IsMobileNetwork() ? 1000 : 1500);
    CancelFarStablePeers(now);
    return passes_.ScheduleStable(FrontIndex(now, startIndex), budget, now, nullptr);
}

int32_t Channel::ScheduleOtherPeers(int64_t startIndex) {
    return passes_.ScheduleOthers(startIndex, player_.urgentIndex != -1, GetTickMicroseconds());
}

void Channel::StartFarDownload(int64_t segmentId) {
    if (peers_.stablePeers.empty() || meta_.segments.empty()) return;
    const int64_t index = meta_.FindSegmentIndex(segmentId);
    if (index < 0) return;
    const int64_t frontIndex = player_.urgentIndex < 0 ? -1 : FrontIndex(GetTickMicroseconds(), player_.urgentIndex);
    if (frontIndex < 0 || index < frontIndex) {
        kChannelLog(kLogInfo,
                    "do not need to schedule far download for channel(%s), start segment(%d), "
                    "urgent(%d)",
                    id.c_str(), static_cast<int>(segmentId), static_cast<int>(player_.urgentSegmentId));
        return;
    }
    kChannelLog(kLogInfo, "schedule far download for channel(%s),start segment(%d), urgent(%d)", id.c_str(),
                static_cast<int>(segmentId), static_cast<int>(player_.urgentSegmentId));
    const std::shared_ptr<base::Peer> peer = FindIdleStablePeer();
    MetaSegment& segment = meta_.segments[static_cast<size_t>(index)];
    if (!peer || segment.completedTime > 0) return;
    bool inFlight = false;
    bool peerUsed = false;
    const int32_t count = passes_.RequestSegmentFromStable(peer, segment, GetTickMicroseconds(), 0, inFlight, peerUsed);
    kChannelLog(kLogInfo, "far download for channel(%s), total %d pieces, segment(%d)", id.c_str(), count,
                static_cast<int>(segmentId));
}

}  // namespace logic::vod
