// The channel's JSON objects for the state routes: its own state, its
// traffic, and the two compatibility objects older players read.
#include "engine/core/common/Base64.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/base/Session.h"

namespace logic::base {

using core::common::FormatString;
using core::common::GetTickMicroseconds;

namespace {

constexpr int64_t kDefaultStateMaxDuration = 300000;  // ms of segments shown from the player on
constexpr int64_t kUnknownTotalSize = 888888888;
constexpr int32_t kCdnProtocol = 1;
constexpr size_t kCompatSliceCount = 3;

// Hours, minutes and seconds since a time, as older players show it.
std::string ElapsedText(int64_t since) {
    const int64_t seconds = std::max<int64_t>(GetTickMicroseconds() - since, 0) / 1000000;
    return FormatString("%2d:%2d:%2d.%d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60), 0);
}

}  // namespace

void Channel::StateToJson(const json::Value& request, json::Value& out) {
    const StatData::Figures& stats = stats_.GetFigures();
    const bool simple = request.find("simple").asBool();
    const bool withGslb = request.find("gslb").asBool();
    const bool fromPlayer = request.find("segmentStartWithPlayer").asBool();
    int64_t maxDuration = request.find("maxDuration").asInt64();
    out["id"] = id;
    out["type"] = GetKindName();
    out["opened"] = peers_.opened;
    out["paused"] = peers_.paused;
    out["redirectMode"] = params_.redirectMode;
    out["directMetaMode"] = params_.directMetaMode;
    out["groupType"] = params_.groupType;
    out["icpCode"] = params_.icpCode;
    out["playerHistoryKey"] = params_.playerHistoryKey;
    out["channelUrl"] = meta_.GetOrigin().channelUrl;
    out["channelPlayUrl"] =
        FormatString("/play?debug=%d&mcdn=%d&enc=base64&ext=m3u8&url=%s", context_.GetSettings().debug ? 1 : 0,
                     context_.GetSettings().cdnMultiRequest ? 1 : 0,
                     core::common::UrlEncode(core::common::Base64Encode(meta_.GetOrigin().channelUrl)).c_str());
    out["gslbRequestUrl"] = open_.gslbRequestUrl;
    const std::pair<const char*, int64_t> figures[] = {
        {"createTime", open_.createTime},
        {"openTime", open_.openTime},
        {"activeTime", open_.activeTime},
        {"urlTagTime", params_.urlTagTime},
        {"channelOpenedTime", open_.channelOpenedTime},
        {"mediaStartTime", open_.mediaStartTime},
        {"gslbTryTimes", open_.attempts.gslbTries},
        {"metaTryTimes", open_.attempts.metaTries},
        {"gslbServerResponseCode", open_.attempts.gslbServerResponseCode},
        {"gslbServerErrorCode", open_.attempts.gslbServerErrorCode},
        {"checksumServerResponseCode", open_.attempts.checksumServerResponseCode},
        {"metaServerResponseCode", open_.attempts.metaServerResponseCode},
        {"maxSleepTime", peers_.maxSleepTime},
        {"peerReceiveTimeout", peers_.peerReceiveTimeout},
        {"gslbReloadInterval", open_.gslbReloadInterval},
        {"playerFlushTime", player_.playerFlushTime},
        {"playerFlushInterval", player_.playerFlushInterval},
        {"playerFlushMaxInterval", player_.playerFlushMaxInterval},
        {"playerInitialPosition", params_.playerInitialPosition},
        {"playerSkipPosition", params_.playerSkipPosition},
        {"playerSkipDuration", params_.playerSkipDuration},
        {"playerSkipBeginSegmentId", player_.playerSkipBeginSegmentId},
        {"playerSkipEndSegmentId", player_.playerSkipEndSegmentId},
        {"playerSkipInitSegmentId", player_.playerSkipInitSegmentId},
        {"playerSegmentId", player_.playerSegmentId},
        {"urgentSegmentId", player_.urgentSegmentId},
        {"urgentSegmentEndId", player_.urgentSegmentEndId},
        {"completedSegmentId", player_.completedSegmentId},
        {"urgentIncompleteCount", player_.urgentIncompleteCount},
        {"otherPeerRequestCount", player_.otherPeerRequestCount},
        {"downloadedRate", stats.urgentReceiveSpeed},
        {"lastDownloadedRate", stats.lastReceiveSpeed},
        {"downloadedDuration", stats.downloadedDuration},
    };
    for (const auto& [key, value] : figures) out[key] = json::Int64Value(value);
    out["gslbServerErrorDetails"] = open_.gslbServerErrorDetails;
    out["downloadedPercent"] = stats.downloadedPercent;
    out["totalDuration"] = json::Int64Value(meta_.GetHeader().totalDuration);
    out["metaResponseCode"] = reply_.metaResponseCode;
    out["metaResponseDetails"] = reply_.metaResponseDetails;
    out["metaResponseType"] = reply_.metaResponseType;
    out["gslbLoadTime"] = json::Int64Value(open_.gslbLoadTime);
    out["checksumLoadTime"] = json::Int64Value(open_.checksumLoadTime);
    out["metaLoadTime"] = json::Int64Value(open_.metaLoadTime);
    out["metaLastLoadTime"] = json::Int64Value(open_.metaLastLoadTime);
    out["firstSegmentLoadTime"] = json::Int64Value(open_.firstSegmentLoadTime);
    out["gslbReloadTimes"] = open_.gslbReloadTimes;
    out["gslbConsumedTime"] = json::Int64Value(open_.gslbLoadTime < 1 ? -1 : open_.gslbLoadTime - open_.openTime);
    out["metaConsumedTime"] = json::Int64Value(
        open_.metaLoadTime < 1 ? -1
                               : open_.metaLoadTime - (open_.gslbLoadTime < 1 ? open_.openTime : open_.gslbLoadTime));
    out["metaReloadTimes"] = open_.metaLoadCount;
    out["firstSegmentConsumedTime"] =
        json::Int64Value(open_.firstSegmentLoadTime < 1 ? -1 : open_.firstSegmentLoadTime - open_.metaLoadTime);
    if (withGslb) out["gslbData"] = context_.GetGeo().gslbReply;
    if (simple) return;

    context_.ToJson(out["context"]);
    stats_.ToJson(out["statData"]);
    if (maxDuration < 1 && fromPlayer) maxDuration = kDefaultStateMaxDuration;
    meta_.ToJson(fromPlayer ? player_.urgentSegmentId : -1, maxDuration, request, out["metaData"]);
    traffic_.toJson(out["reportTraffic"]);
    for (const auto& [key, peers] : {std::pair<const char*, PeerList*>{"stablePeers", &peers_.stablePeers},
                                     std::pair<const char*, PeerList*>{"otherPeers", &peers_.otherPeers}}) {
        json::Value list(json::arrayValue);
        for (const std::shared_ptr<Peer>& peer : *peers) {
            json::Value object(json::objectValue);
            peer->ToJson(object);
            list.append(object);
        }
        out[key] = list;
    }
}

void Channel::TrafficToJson(const json::Value& request, json::Value& out) {
    out["id"] = id;
    out["type"] = GetKindName();
    out["channelUrl"] = meta_.GetOrigin().channelUrl;
    out["p2pGroupId"] = meta_.GetOrigin().p2pGroupId;
    out["videoType"] = kind;
    out["totalDuration"] = json::Int64Value(meta_.GetHeader().totalDuration);
    const core::supernode::ChannelStateSlot* slot = GetEnvironment().GetChannelSlot(peers_.stateSlotIndex);
    out["downloadedDurationFromUrgent"] = json::Int64Value(slot ? slot->downloadedDurationFromUrgent() : 0);
    out["canBufferedLength"] = json::Int64Value(slot ? slot->canBufferedLength() : 0);
    context_.ToJson(out["context"]);
    if (request.find("fromTraffic").asInt() >= 1) traffic_.toJsonWithServers(out["reportTraffic"]);
}

void Channel::PlayStateToJson(const json::Value& request, json::Value& out) {
    const StatData::Figures& stats = stats_.GetFigures();
    const int64_t cdnBytes = stats.protocolReceiveBytes[kCdnProtocol];
    out["name"] = "";
    out["filename"] = meta_.GetOrigin().channelId;
    out["taskid"] = params_.taskid;
    out["url"] = meta_.GetOrigin().metaUrl;
    out["url_id"] = id;
    out["pp_rid"] = context_.GetConnections().p2pPeerId;
    out["group_rid"] = meta_.GetOrigin().p2pGroupId;
    out["total_size"] = json::Int64Value(kind == kKindVod ? meta_.GetHeader().totalSize : kUnknownTotalSize);
    out["playing"] = true;
    out["player_count"] = 1;
    out["download_rate"] = json::Int64Value(stats.urgentReceiveSpeed);
    out["last_download_rate"] = json::Int64Value(stats.lastReceiveSpeed);
    out["download_duration"] = json::Int64Value(stats.downloadedDuration);
    out["total_duration"] = json::Int64Value(meta_.GetHeader().totalDuration);
    out["buffer_progress"] = 90;
    out["buffered_bytes"] = 10000;
    out["predownload_progress"] = 0;
    out["progress"] = 80;
    out["expire_time"] = 0;
    out["connecion_count"] = 0;
    out["connection_state"] = "stopped";
    out["total_cdn_size"] = json::Int64Value(cdnBytes);
    out["total_p2p_size"] = json::Int64Value(stats.totalReceiveBytes - cdnBytes);
    out["p2p_percent"] = stats.shareReceiveRatio;
}

void Channel::CurrentStateToJson(json::Value& out) {
    const StatData::Figures& stats = stats_.GetFigures();
    const std::string& group = meta_.GetOrigin().p2pGroupId;
    out["name"] = id;
    out["filename"] = "";
    out["taskid"] = id;
    out["url"] = open_.gslbRequestUrl;
    out["url_id"] = group;
    out["pp_rid"] = group;
    out["group_rid"] = group;
    out["total_size"] = 0;
    out["playing"] = reply_.replied;
    out["player_count"] = 0;
    out["download_rate"] = json::Int64Value(stats.urgentReceiveSpeed);
    for (const char* key : {"buffer_progress", "predownload_progress", "progress", "expire_time"}) out[key] = 0;
    out["started"] = true;
    out["session_count"] = static_cast<json::Value::UInt>(manager_ ? manager_->GetChannelCount() : 0);
    out["force_cdn_download"] = false;
    for (const char* key : {"mirror_position", "failed_count", "client_count"}) out[key] = 0;
    out["create_time"] = json::Int64Value(open_.createTime / 1000000);
    out["destory_time"] = 0;
    out["start_time"] = json::Int64Value(open_.mediaStartTime / 1000000);
    out["stop_time"] = 0;
    out["active_time"] = json::Int64Value(open_.activeTime / 1000000);
    out["start_play_time"] = ElapsedText(open_.activeTime);
    out["elapsed_active_time"] = ElapsedText(open_.activeTime);
    CurrentInfoToJson(out["info"]);
    out["buffered_bytes"] = json::Int64Value(stats.totalReceiveBytes - stats.totalPlayedBytes);
    CurrentStatsToJson(out["stats"]);
    CurrentConnectionsToJson(out["pp"]["connections"]);
}

void Channel::CurrentInfoToJson(json::Value& info) {
    info["task_id"] = params_.taskid;
    for (const char* key : {"name", "filename", "url_id", "range_type"}) info[key] = "";
    info["type"] = GetKindName();
    info["rid"] = meta_.GetOrigin().p2pGroupId;
    info["request"] = meta_.GetOrigin().channelUrl;
    info["url"] = meta_.GetOrigin().baseUrl;
    info["data_rate"] = json::Int64Value(
        meta_.GetHeader().totalDuration == 0 ? 0 : meta_.GetHeader().totalSize / meta_.GetHeader().totalDuration);
    for (const char* key : {"piece_length", "block_size", "num_pieces", "first_piece"}) info[key] = 0;
    info["total_size"] = json::Int64Value(meta_.GetHeader().totalSize);
    json::Value mirror(json::objectValue);
    mirror["url"] = open_.gslbRequestUrl;
    info["dispatch_mirrors"].append(mirror);
    json::Value slices(json::arrayValue);
    const int64_t first = meta_.FindSegmentIndex(player_.urgentSegmentId);
    for (size_t i = first < 0 ? meta_.segments.size() : static_cast<size_t>(first);
         i < meta_.segments.size() && slices.size() < kCompatSliceCount; ++i) {
        const core::supernode::MetaSegment& segment = meta_.segments[i];
        json::Value slice(json::objectValue);
        slice["m3u_download_time"] = json::Int64Value(segment.m3uDownloadTime / 1000);
        slice["data_download_time"] =
            json::Int64Value(std::max<int64_t>(segment.lastReceiveTime - segment.startReceiveTime, 0) / 1000);
        slice["duration"] = json::Int64Value(segment.duration / 1000);
        slice["size"] = segment.size;
        slices.append(slice);
    }
    info["m3u"]["slices"] = slices;
    info["prelimiary_mirrors"] = json::Value(json::arrayValue);
    json::Value mirrors(json::arrayValue);
    for (const std::shared_ptr<Peer>& peer : peers_.stablePeers) {
        json::Value entry(json::objectValue);
        entry["url"] = peer->session() ? peer->session()->remoteId : "";
        entry["name"] = peer->session() ? peer->session()->name : "";
        mirrors.append(entry);
    }
    info["mirrors"] = mirrors;
    json::Value& params = info["params"];
    std::vector<std::string> geo;
    core::common::SplitString(context_.GetGeo().geo, geo, '.');
    params["isp_id"] = geo.size() >= 4 ? geo[3] : "";
    params["live_shift_time"] = 0;
    params["dispatch_update_interval"] = json::Int64Value(open_.gslbReloadInterval);
    params["external_ip"] = "";
    params["geo"] = context_.GetGeo().geo;
}

void Channel::CurrentStatsToJson(json::Value& out) {
    const StatData::Figures& stats = stats_.GetFigures();
    const int64_t cdnBytes = stats.protocolReceiveBytes[kCdnProtocol];
    out["total_payload_size"] = json::Int64Value(stats.totalReceiveBytes);
    out["payload_play_state"] = json::Int64Value(stats.totalReceiveBytes);
    out["total_play_size"] = json::Int64Value(stats.totalPlayedBytes);
    out["download_slices"] = json::Int64Value(stats.totalReceivePieces);
    out["payload_slices"] = json::Int64Value(stats.totalReceivePieces);
    out["download_duration"] = json::Int64Value(stats.totalReceiveDuration / 1000);
    out["payload_duration"] = json::Int64Value(stats.totalReceiveDuration / 1000);
    out["total_send_slices"] = json::Int64Value(stats.totalPlayedPieces);
    out["total_send_duration"] = json::Int64Value(stats.totalPlayedDuration / 1000);
    out["total_payload_cdn_size"] = json::Int64Value(cdnBytes);
    out["total_payload_p2p_size"] = json::Int64Value(stats.totalReceiveBytes - cdnBytes);
    out["p2p_percent"] = stats.shareReceiveRatio;
    out["current_position"] = FormatString("(%ld,%d,%d)", static_cast<long>(player_.playerSegmentId), 0, 0);
    out["cursor"] = FormatString("(%ld,%d,%d)", static_cast<long>(player_.completedSegmentId), 0, 0);
    out["clients"] = json::Value(json::arrayValue);
}

void Channel::CurrentConnectionsToJson(json::Value& out) {
    out = json::Value(json::arrayValue);
    for (const std::shared_ptr<Peer>& peer : peers_.stablePeers) {
        core::supernode::Url url;
        url.Parse(peer->session() ? peer->session()->remoteId : "");
        json::Value entry(json::objectValue);
        entry["type"] = "cdn";
        entry["url"] = url.ToString();
        entry["address"] = url.host;
        entry["download_rate"] = json::Int64Value(peer->lastReceiveSpeed());
        entry["upload_rate"] = 0;  // peers keep no send speed
        out.append(entry);
    }
    for (const std::shared_ptr<Peer>& peer : peers_.otherPeers) {
        const std::string address = peer->session() ? peer->session()->addressText : "";
        json::Value entry(json::objectValue);
        entry["type"] = peer->session() ? peer->session()->GetProtocolName() : "peer";
        entry["url"] = address;
        entry["address"] = address;
        entry["download_rate"] = json::Int64Value(peer->lastReceiveSpeed());
        entry["upload_rate"] = 0;  // peers keep no send speed
        entry["peer_version"] = FormatString("%d.%d.%d", 0, 9, 86);
        entry["peer_appid"] = 0;
        out.append(entry);
    }
}

}  // namespace logic::base
