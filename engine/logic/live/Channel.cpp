#include "engine/logic/live/Channel.h"

#include <algorithm>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/TimeFormat.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/logic/vod/Channel.h"
#include "engine/protocol/base/Pool.h"

namespace logic::live {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using core::supernode::MetaData;
using core::supernode::MetaSegment;

namespace {

constexpr LogScope kChannelLog{"logic::live::Channel"};

vod::SchedulePasses::Rules LiveRules() {
    vod::SchedulePasses::Rules rules;
    rules.stablePeerPerSegment = true;
    rules.backFromLastSegment = true;
    return rules;
}

bool IsPlaylist(const std::string& body) {
    const size_t start = body.find_first_not_of(" \t\r\n");
    return start != std::string::npos && body.compare(start, 7, "#EXTM3U") == 0;
}

}  // namespace

Channel::Channel(const std::string& playUrl, const core::supernode::Url& parsedUrl, base::Manager* manager,
                 boost::asio::io_context& ioService, base::EventListener* listener)
    : base::Channel(kKindLive, playUrl, parsedUrl, manager, ioService, listener),
      liveTimer_(ioService),
      wakeTimer_(ioService),
      passes_(*this, LiveRules()) {
    context_.SetPlayType("liv");
    peers_.maxSleepTime = kLiveMaxSleepTime;
}

Channel::~Channel() {
    liveTimer_.Cancel();
    wakeTimer_.Cancel();
}

std::shared_ptr<core::storage::Bucket> Channel::GetBucket() {
    return ChooseBucket(context_.GetSettings().liveStorageMemoryOnly);
}

void Channel::SetGslbParams() {
    vod::Channel::SetCommonGslbParams(playUrl_.query, GetEnvironment(), false);
    playUrl_.query["mslice"] = "5";
    playUrl_.query["utp"] = "701";
}

bool Channel::Open() {
    if (!base::Channel::Open()) return false;
    const core::supernode::Enviroment& environment = GetEnvironment();
    if (environment.LivePlayOffset() >= 1) live_.livePlayOffset = environment.LivePlayOffset();
    live_.liveStreamId = playUrl_.query["stream_id"];
    params_.playerHistoryKey = "live:" + live_.liveStreamId;
    SetGslbParams();
    const auto shift = playUrl_.query.find("timeshift");
    if (shift != playUrl_.query.end()) {
        live_.livePlayerShift = core::common::ToInt64(shift->second);
        if (live_.livePlayerShift == 0) playUrl_.query.erase(shift);
    }
    RequestGslbForPlayUrl();
    return true;
}

bool Channel::Close() {
    liveTimer_.Cancel();
    wakeTimer_.Cancel();
    return base::Channel::Close();
}

// The live clock comes from the first scheduler answer: its current time,
// how far behind the edge the player stays, and how much the meta keeps.
void Channel::SetLiveClock(int64_t now) {
    const json::Value& reply = context_.GetGeo().gslbReply;
    live_.latestSegmentStartTime = 0;
    live_.gslbTimeShift = reply.find("livesftime").asInt();
    if (live_.gslbTimeShift >= 0) {
        live_.livePlayOffset =
            static_cast<int32_t>(std::min<int64_t>(live_.livePlayMaxTimeLength - 20, live_.gslbTimeShift));
    }
    live_.livePlayMaxTimeLength = live_.livePlayOffset < 30 ? 120 : live_.livePlayOffset + 90;
    live_.liveCurrentTime = reply.find("curtime").asInt64();
    live_.liveStartTime = reply.find("starttime").asInt64();
    live_.liveNowPlayOffset = live_.livePlayOffset;
    if (live_.livePlayerShift != 0) live_.liveCurrentTime += live_.livePlayOffset + live_.livePlayerShift;
    kChannelLog(kLogInfo,
                "Detect channel(%s), time shift(%d sec), gslb reload(%d sec), current time(%s), "
                "start time(%s)",
                id.c_str(), live_.gslbTimeShift, static_cast<int>(open_.gslbReloadInterval / 1000000),
                core::common::FormatLocalTime(live_.liveCurrentTime).c_str(),
                core::common::FormatLocalTime(live_.liveStartTime).c_str());
    live_.liveAbTimeShift = live_.liveCurrentTime - live_.liveNowPlayOffset;
    live_.liveCurrentTime += 10;
    live_.liveCurrentTimeSetAt = now;
}

void Channel::StartPlaylistDownload(const char* tag, const std::string& url) {
    if (open_.download) {
        open_.download->LogResult("cancel");
        open_.download->Stop();
    }
    open_.download = std::make_shared<core::supernode::HttpDownloader>(GetIoService(), this);
    open_.download->SetLogLabels(tag, id);
    open_.download->Start(url, false);
}

bool Channel::RequestMeta() {
    const int64_t now = GetTickMicroseconds();
    if (open_.gslbReloadTimes <= 0) SetLiveClock(now);
    open_.activeTime = now;
    StartMetaTimer(kFirstMetaTimeout);
    StartPlaylistDownload(kMetaTag, BuildMetaRequestUrl(now));
    return true;
}

// rvnrnd (engine milliseconds) keeps caches from answering an old playlist.
std::string Channel::BuildMetaRequestUrl(int64_t now) const {
    std::string url = live_.liveSourceUrl.empty() ? meta_.GetOrigin().metaUrl : live_.liveSourceUrl;
    url += url.find('?') == std::string::npos ? "?" : "&";
    const long random = static_cast<long>(now / 1000);
    if (live_.livePlayerShift == 0) {
        return core::common::AppendFormat(url, "abtimeshift=%ld&rvnrnd=%ld", static_cast<long>(live_.liveAbTimeShift),
                                          random);
    }
    if (url.find("&timeshift=") != std::string::npos || url.find("?timeshift=") != std::string::npos) {
        return core::common::AppendFormat(url, "rvnrnd=%ld", random);
    }
    return core::common::AppendFormat(url, "timeshift=%ld&rvnrnd=%ld", static_cast<long>(live_.livePlayerShift),
                                      random);
}

int64_t Channel::LatestStartTime() const {
    int64_t latest = 0;
    for (const MetaSegment& segment : meta_.segments) latest = std::max(latest, segment.startTime);
    return latest;
}

bool Channel::StartSchedule() {
    const int64_t now = GetTickMicroseconds();
    int64_t first = meta_.segments.empty() ? 0 : meta_.segments.front().startTime;
    for (const MetaSegment& segment : meta_.segments) {
        live_.latestSegmentStartTime = std::max(live_.latestSegmentStartTime, segment.startTime);
        first = std::min(first, segment.startTime);
    }
    first /= 1000;
    if (open_.gslbReloadTimes <= 0) {
        if (first > live_.liveAbTimeShift) live_.liveCurrentTime += first - live_.liveAbTimeShift;
    } else {
        const int added = live_.backupMeta.GetOrigin().p2pGroupId == meta_.GetOrigin().p2pGroupId
                              ? meta_.CombineWith(live_.backupMeta, true, false)
                              : 0;
        live_.backupMeta.Reset();
        live_.latestSegmentStartTime = LatestStartTime();
        kChannelLog(kLogTrace, "Add %d backup meta segment(s) to reloaded channel(%s), total %d segment(s) now", added,
                    id.c_str(), static_cast<int>(meta_.segments.size()));
    }
    live_.backupMeta.ResetPieceTransfers();
    meta_.ResetPieceTransfers();
    // Without a pool the channel still plays what the CDN session of the
    // base serves; a pool that cannot start fails the open.
    if (!StartTransports() && peers_.pool) return false;
    StartTimer(kLiveTimerId, liveTimer_, live_.liveMetaRefreshInterval);
    meta_.BuildM3u8(PseudoPlayTime(now), false);
    live_.liveSourceUrl = meta_.GetOrigin().metaUrl;
    return true;
}

void Channel::OnTimer(int32_t argument, protocol::base::Timer* timer, int error) {
    if (!peers_.opened) return;
    if (timer == &wakeTimer_ && argument == kWakeTimerId) {
        wakeAt_ = 0;
        RunSchedule(false);
        return;
    }
    if (timer != &liveTimer_) return;
    liveTimer_.Cancel();
    if (argument != kLiveTimerId) return;
    if (open_.download) {
        // The refresh due now found the last one still running: a time-out.
        open_.attempts.metaServerResponseCode = 0;
        open_.download->LogResult("timeout");
        open_.download->Stop();
        open_.download.reset();
        SwitchSource();
    }
    RefreshMeta();
}

void Channel::RefreshMeta() {
    const int64_t now = GetTickMicroseconds();
    if (now >= open_.gslbLoadTime + open_.gslbReloadInterval) {
        kChannelLog(kLogInfo, "Channel(%s), gslb reload(%d sec) expired, last(%s), reload gslb again ...", id.c_str(),
                    static_cast<int>(open_.gslbReloadInterval / 1000000),
                    core::common::FormatPreciseTime(open_.gslbLoadTime, true).c_str());
        ++open_.gslbReloadTimes;
        live_.backupMeta = meta_;
        SetGslbParams();
        RequestGslbForPlayUrl();
        return;
    }
    if (live_.liveNowPlayOffset >= 1)
        live_.liveNowPlayOffset = std::max<int64_t>(live_.liveNowPlayOffset - live_.gslbTimeShift, 0);
    live_.liveAbTimeShift = live_.latestSegmentStartTime <= 999 ? live_.liveCurrentTime - live_.gslbTimeShift
                                                                : live_.latestSegmentStartTime / 1000;
    StartTimer(kLiveTimerId, liveTimer_, live_.liveMetaRefreshInterval);
    live_.liveMetaUrl = BuildMetaRequestUrl(now);
    StartPlaylistDownload(kLiveMetaTag, live_.liveMetaUrl);
}

bool Channel::HandleHttpComplete(core::supernode::HttpDownloader* downloader) {
    if (downloader == nullptr || downloader->Tag() != kLiveMetaTag)
        return base::Channel::HandleHttpComplete(downloader);
    if (!peers_.opened || (open_.download && downloader != open_.download.get())) return false;
    // Keep the download alive through the handling; it is no longer current.
    const std::shared_ptr<core::supernode::HttpDownloader> held = std::move(open_.download);
    const bool responded = downloader->GetResponse().succeeded;
    open_.attempts.metaServerResponseCode = responded ? downloader->GetResponse().responseCode : -1;
    context_.SetMetaServerIp(downloader->GetResponse().remoteAddress);
    if (!responded || downloader->GetResponse().responseCode < 200 || downloader->GetResponse().responseCode > 299) {
        RunSchedule(false);
        SwitchSource();
        return true;
    }
    if (OnLiveMetaResponse(*downloader)) {
        ++open_.metaLoadCount;
        open_.metaLastLoadTime = open_.activeTime;
    } else {
        SwitchSource();
    }
    return true;
}

// A new P2P group waits (up to kGroupChangeWait) while the player still
// misses pieces of the old one. True while it waits.
bool Channel::WaitForGroupChange(int64_t now, const MetaData& fresh) {
    if (live_.groupChangeTime <= 0) {
        live_.groupChangeTime = now;
        meta_.CombineSameGroup(fresh);
    }
    if (now >= live_.groupChangeTime + kGroupChangeWait) return false;
    for (const MetaSegment& segment : meta_.segments) {
        if (segment.id >= player_.urgentSegmentId && segment.completedTime < 1) return true;
    }
    return false;
}

void Channel::RewritePlayerPlaylist(int64_t now) {
    meta_.BuildM3u8(PseudoPlayTime(now), false);
    reply_.playlistReply = meta_.playerM3u8;
    reply_.playlistReplySummary = meta_.playerM3u8Summary;
}

bool Channel::OnLiveMetaResponse(core::supernode::HttpDownloader& downloader) {
    const int64_t now = GetTickMicroseconds();
    MetaData fresh;
    fresh.SetChannel(meta_.GetOrigin().type, meta_.GetOrigin().channelId, meta_.GetOrigin().channelUrl);
    fresh.FollowReadingRules(meta_);
    fresh.SetMetaUrl(live_.liveMetaUrl);
    fresh.SetBaseUrl(downloader.GetTarget().url);
    fresh.SetKeepEngineTags(GetEnvironment().GetSettings().showZentoCks);
    // The parser takes any text; a reply that is no playlist at all (an error
    // page behind a 200) must count as a failed refresh, not as an empty one.
    if (!IsPlaylist(downloader.GetResponse().responseBody) ||
        fresh.ParseM3u8(downloader.GetResponse().responseBody, downloader.GetFigures().totalTime, true) <= 0) {
        kChannelLog(kLogError, "Parse meta response failed, url(%s), channel(%s), size(%d)",
                    downloader.GetTarget().url.c_str(), id.c_str(),
                    static_cast<int>(downloader.GetResponse().responseBody.size()));
        open_.attempts.gslbServerResponseCode = 701;
        RunSchedule(false);
        return false;
    }
    bool groupChanged = false;
    bool merged = true;
    if (fresh.GetOrigin().p2pGroupId == meta_.GetOrigin().p2pGroupId) {
        const int added = meta_.CombineWith(fresh, false, false);
        merged = added > 0;
        if (merged) {
            kChannelLog(kLogTrace, "Channel(%s) Add %d new meta segment(s) to channel(%s), total %d segment(s) now",
                        id.c_str(), added, id.c_str(), static_cast<int>(meta_.segments.size()));
        }
    } else {
        kChannelLog(kLogInfo, "Meta p2p group id change from(%s) to(%s), channal(%s) reopen p2p protocols...",
                    meta_.GetOrigin().p2pGroupId.c_str(), fresh.GetOrigin().p2pGroupId.c_str(), id.c_str());
        if (WaitForGroupChange(now, fresh)) {
            RunSchedule(false);
            return true;
        }
        meta_.SetP2pGroupId(fresh.GetOrigin().p2pGroupId);
        meta_.MarkSegmentsFromMeta();
        if (meta_.CombineWith(fresh, false, true) <= 0) meta_.UpdateIndexes();
        BuildRangesMessage(peers_.rangesMessage);
        groupChanged = true;
    }
    meta_.SetUpdateTime(now);
    if (merged) {
        RemoveExpiredSegments();
        CountPieceOwners(true);
        meta_.AccumulateGaps();
        RewritePlayerPlaylist(now);
    }
    live_.groupChangeTime = 0;
    live_.latestSegmentStartTime = LatestStartTime();
    if (groupChanged) {
        peers_.otherPeers.clear();
        context_.ResetStats();
        if (peers_.pool) peers_.pool->Reselect();
    }
    RunSchedule(false);
    return true;
}

// Keeps the newest live_.livePlayMaxTimeLength seconds; their stored data goes too.
void Channel::RemoveExpiredSegments() {
    const int64_t keep = live_.livePlayMaxTimeLength * 1000;
    int64_t summed = 0;
    size_t cut = 0;
    for (size_t i = meta_.segments.size(); i-- > 0;) {
        summed += meta_.segments[i].duration;
        if (summed >= keep) {
            cut = i;
            break;
        }
    }
    if (cut == 0) return;
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    for (size_t i = 0; i < cut && bucket; ++i) bucket->Remove(meta_.MakeSegmentKey(meta_.segments[i].id));
    meta_.segments.erase(meta_.segments.begin(), meta_.segments.begin() + static_cast<std::ptrdiff_t>(cut));
    kChannelLog(kLogTrace, "Remove %d expired meta segment(s) from channel(%s), total %d segment(s) now",
                static_cast<int>(cut), id.c_str(), static_cast<int>(meta_.segments.size()));
    BuildRangesMessage(peers_.rangesMessage);
    meta_.UpdateIndexes();
    // Indexes moved down with the removal.
    player_.playerSegmentIndex = meta_.FindSegmentIndex(player_.playerSegmentId);
}

// Rotates through the scheduler's nodes; the next refresh goes to the new one.
void Channel::SwitchSource() {
    ++live_.sourceSwitchCount;
    const std::string old = live_.liveSourceUrl;
    const json::Value& nodes = context_.GetGeo().gslbReply.find("nodelist");
    const uint32_t count = nodes.type() == json::arrayValue ? nodes.size() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const std::string location =
            nodes[static_cast<json::UInt>((i + static_cast<uint32_t>(live_.sourceSwitchCount)) % count)]
                .find("location")
                .asString();
        if (location.empty() || location == live_.liveSourceUrl) continue;
        live_.liveSourceUrl = location;
        break;
    }
    core::supernode::Url source;
    source.Parse(live_.liveSourceUrl);
    context_.SetMetaServerIp(core::common::FormatString("%s:%u", source.host.c_str(),
                                                        static_cast<unsigned>(source.port == 0 ? 80 : source.port)));
    kChannelLog(kLogInfo,
                "[%s]Meta timeout/error for url(%s), channel(%s), %d try times, switch next "
                "source(%s)...",
                GetKindName(), old.c_str(), id.c_str(), live_.sourceSwitchCount, live_.liveSourceUrl.c_str());
}

void Channel::SetPlayerSegment(bool fromPlayer, int64_t segmentId) {
    base::Channel::SetPlayerSegment(fromPlayer, segmentId);
    if (segmentId < 0 || !fromPlayer || live_.liveSkipComputed) return;
    live_.liveSkipComputed = true;
    int64_t skipped = 0;
    for (const MetaSegment& segment : meta_.segments) {
        if (segment.id >= segmentId) break;
        if (segment.duration > 0) skipped += segment.duration;
    }
    live_.liveSkipSegmentTime = static_cast<int32_t>(skipped);
}

// The player's first request may land behind the playlist's head; up to a
// minute of that is added so the window stays where the player plays.
int64_t Channel::PseudoPlayTime(int64_t now) const {
    const int64_t skipped = std::clamp<int64_t>(live_.liveSkipSegmentTime / 1000, 0, 60);
    return live_.liveCurrentTime + (now - live_.liveCurrentTimeSetAt) / 1000000 - live_.livePlayOffset + skipped +
           context_.GetTuning().specialPlayerTimeOffset;
}

void Channel::PreparePlaylistReply() {
    base::Channel::PreparePlaylistReply();
    RewritePlayerPlaylist(GetTickMicroseconds());
}

void Channel::StateToJson(const json::Value& request, json::Value& out) {
    base::Channel::StateToJson(request, out);
    const auto wide = [](int64_t value) { return json::Value(static_cast<json::Int64>(value)); };
    out["liveStreamId"] = json::Value(live_.liveStreamId);
    out["liveStartTime"] = wide(live_.liveStartTime);
    out["liveCurrentTime"] = wide(live_.liveCurrentTime);
    out["livePlayerShift"] = wide(live_.livePlayerShift);
    out["liveAbTimeShift"] = wide(live_.liveAbTimeShift);
    out["livePseudoPlayTime"] = wide(PseudoPlayTime(GetTickMicroseconds()));
    out["liveNowPlayOffset"] = wide(live_.liveNowPlayOffset);
    out["livePlayOffset"] = wide(live_.livePlayOffset);
    out["livePlayMaxTimeLength"] = wide(live_.livePlayMaxTimeLength);
    out["liveMetaRefreshInterval"] = live_.liveMetaRefreshInterval;
    out["liveSkipSegmentTime"] = live_.liveSkipSegmentTime;
}

}  // namespace logic::live
