#include "engine/logic/base/Manager.h"

#include <utility>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/Url.h"
#include "engine/logic/base/Channel.h"

namespace logic::base {

using namespace core::common::log_names;

namespace {

constexpr LogScope kManagerLog{"logic::base::Manager"};

// Tag times before this many microseconds are no real time.
constexpr int64_t kEarliestTagTime = 1000000000001;

std::string QueryValue(const core::supernode::Url& url, const char* key) {
    const auto found = url.query.find(key);
    return found == url.query.end() ? std::string() : found->second;
}

}  // namespace

Manager::Manager(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                 ChannelFactory makeChannel)
    : ioService_(ioService), environment_(environment), makeChannel_(std::move(makeChannel)) {}

Manager::~Manager() { Exit(); }

bool Manager::Initialize() { return true; }

void Manager::Exit() {
    for (auto& [url, channel] : channels_) channel->Close();
    channels_.clear();
}

// The tag time in microseconds: "tagtime" seconds, else the time a "uuid"
// carries at its 13th character (13 digits of milliseconds or 10 of seconds).
int64_t Manager::ReadTagTime(const json::Value& params) {
    int64_t tagTime = 0;
    if (params.isMember("tagtime")) {
        const int64_t seconds = params.find("tagtime").asInt64();
        tagTime = seconds * 1000000;
        if (seconds > 0) return tagTime;
    }
    if (!params.isMember("uuid")) return tagTime;
    const std::string uuid = params.find("uuid").asString();
    if (uuid.size() >= 25) {
        tagTime = core::common::ToInt64(uuid.substr(12, 13), tagTime) * 1000;
    } else if (uuid.size() >= 22) {
        tagTime = core::common::ToInt64(uuid.substr(12, 10), tagTime) * 1000000;
    }
    return tagTime < kEarliestTagTime ? 0 : tagTime;
}

std::shared_ptr<Channel> Manager::Open(const std::string& playUrl, const json::Value& params, const Headers& headers,
                                       EventListener* listener, bool fromSlice) {
    const std::string taskid = params.find("taskid").asString();
    const bool multi = params.isMember("multi") ? params.find("multi").asBool() : defaultMultiMode;
    const bool exclusive = params.isMember("exclusive") && params.find("exclusive").asBool();
    int32_t group = 0;
    if (params.isMember("group")) {
        group = params.find("group").asInt();
    } else if (params.isMember("pip")) {
        group = params.find("pip").asInt();
    }
    const int32_t stream = params.isMember("stream") ? params.find("stream").asInt() : 0;
    const int64_t tagTime = ReadTagTime(params);

    std::shared_ptr<Channel> existing = FindChannelByUrl(playUrl);
    if (existing && exclusive) {
        existing->Close();
        channels_.erase(playUrl);
        existing.reset();
    }
    if (!multi) CloseGroupMates(existing, group);
    if (existing) {
        existing->SetParams(params, environment_.CustomContextParams(), headers);
        if (!existing->GetReply().replied || existing->GetReply().metaResponseCode == 200) existing->Activate(true);
        return existing;
    }
    if (channels_.size() >= channelCapacity) {
        if (fromSlice) return nullptr;
        CloseOverflowChannel(group);
    }

    core::supernode::Url parsed;
    parsed.Parse(playUrl);
    const std::string tag = QueryValue(parsed, "tag");
    const bool live = stream > 0 || !QueryValue(parsed, "stream_id").empty();
    int32_t kind = live ? Channel::kKindLive : Channel::kKindVod;
    if (environment_.GetSettings().rtlStreamEnabled &&
        (parsed.scheme == "rtmp" || (live && QueryValue(parsed, "scheme") == "rtmp"))) {
        kind = Channel::kKindStream;
    }
    std::shared_ptr<Channel> channel = CreateChannel(kind, playUrl, parsed, listener);
    if (!channel) {
        kManagerLog(kLogError, "No channel of kind %d for url(%s)", kind, playUrl.c_str());
        return nullptr;
    }
    channel->SetOrigin(group, fromSlice, tagTime);
    channel->SetParams(params, environment_.CustomContextParams(), headers);
    channel->Activate(false);
    if (!channel->Open()) {
        kManagerLog(kLogError,
                    "Open new %s channel id(%s), stream(%d), group(%d), url(%s), player task(%s) "
                    "failed, total %d channel(s) now",
                    tag.empty() ? "vod" : tag.c_str(), channel->id.c_str(), stream, group, playUrl.c_str(),
                    taskid.c_str(), static_cast<int>(channels_.size()));
        return nullptr;
    }
    channels_[playUrl] = channel;
    kManagerLog(kLogInfo,
                "Open %s %s channel id(%s), group(%d), url(%s), player task(%s) OK, total %d "
                "channel(s) now",
                "new", live ? "live" : "vod", channel->id.c_str(), group, playUrl.c_str(), taskid.c_str(),
                static_cast<int>(channels_.size()));
    return channel;
}

std::shared_ptr<Channel> Manager::CreateChannel(int32_t kind, const std::string& playUrl,
                                                const core::supernode::Url& parsedUrl, EventListener* listener) {
    if (!makeChannel_) return nullptr;
    return makeChannel_(kind, playUrl, parsedUrl, this, ioService_, listener);
}

// One channel per group unless the request asks for several.
void Manager::CloseGroupMates(const std::shared_ptr<Channel>& keep, int32_t group) {
    for (auto it = channels_.begin(); it != channels_.end();) {
        const std::shared_ptr<Channel> channel = it->second;
        if (channel == keep || channel->GetParams().groupType != group) {
            ++it;
            continue;
        }
        kManagerLog(kLogInfo,
                    "Single channel mode, close other channel id(%s), type(%s), url(%s), total %d "
                    "channel(s) now",
                    channel->id.c_str(), channel->GetKindName(), it->first.c_str(),
                    static_cast<int>(channels_.size()) - 1);
        channel->Close();
        it = channels_.erase(it);
    }
}

// Makes room in a full table: the group's least recently active channel goes.
void Manager::CloseOverflowChannel(int32_t group) {
    if (channels_.size() < channelCapacity || channels_.empty()) return;
    auto oldest = channels_.end();
    for (auto it = channels_.begin(); it != channels_.end(); ++it) {
        if (it->second->GetParams().groupType != group) continue;
        if (oldest == channels_.end() ||
            it->second->GetOpenFigures().activeTime < oldest->second->GetOpenFigures().activeTime) {
            oldest = it;
        }
    }
    if (oldest == channels_.end()) return;
    kManagerLog(kLogInfo, "Close one overflow channel(%s)", oldest->first.c_str());
    const std::shared_ptr<Channel> channel = oldest->second;
    channels_.erase(oldest);
    channel->Close();
}

bool Manager::Close(const std::string& playUrl) {
    if (playUrl.rfind("http://127.0.0.1", 0) == 0) {
        // A local URL of this engine: it names a cached playlist by its key.
        core::supernode::Url local;
        local.Parse(playUrl);
        environment_.RemoveKeyData(QueryValue(local, "key"));
    }
    const auto found = channels_.find(playUrl);
    if (found == channels_.end()) return false;
    const std::shared_ptr<Channel> channel = found->second;
    channels_.erase(found);
    channel->Close();
    kManagerLog(kLogInfo, "Close channel id(%s), url(%s), total %d channel(s) now", channel->id.c_str(),
                playUrl.c_str(), static_cast<int>(channels_.size()));
    return true;
}

bool Manager::Pause(const std::string& playUrl) { return ApplyToChannel(playUrl, &Channel::Pause, "Pause"); }

bool Manager::Resume(const std::string& playUrl) { return ApplyToChannel(playUrl, &Channel::Resume, "Resume"); }

// Runs a channel operation that keeps the channel in the table.
bool Manager::ApplyToChannel(const std::string& playUrl, bool (Channel::*operation)(), const char* verb) {
    const std::shared_ptr<Channel> channel = FindChannelByUrl(playUrl);
    if (!channel) return false;
    ((*channel).*operation)();
    kManagerLog(kLogInfo, "%s channel id(%s), url(%s), total %d channel(s) now", verb, channel->id.c_str(),
                playUrl.c_str(), static_cast<int>(channels_.size()));
    return true;
}

void Manager::CheckChannels() {
    const bool mobile = environment_.IsMobileNetwork();
    const int64_t now = core::common::GetTickMicroseconds();
    for (auto it = channels_.begin(); it != channels_.end();) {
        const std::shared_ptr<Channel> channel = it->second;
        const int64_t activeTime = channel->GetOpenFigures().activeTime;
        const Channel::Peers& peers = channel->GetPeers();
        if (activeTime + peers.maxSleepTime < now) {
            kManagerLog(kLogInfo, "Close timeout channel id(%s), type(%s), url(%s), total %d channel(s) now",
                        channel->id.c_str(), channel->GetKindName(), it->first.c_str(),
                        static_cast<int>(channels_.size()) - 1);
            channel->Close();
            it = channels_.erase(it);
            continue;
        }
        if (peers.opened && channel->IsP2pSelected()) {
            const bool silent = mobile || activeTime + peers.maxSilentTime < now || peers.paused;
            if (silent && channel->IsP2pOpen()) {
                channel->CloseP2p();
                kManagerLog(kLogInfo, "Deactive slient channel, mobile network(%s), id(%s), type(%s), url(%s)",
                            mobile ? "yes" : "no", channel->id.c_str(), channel->GetKindName(), it->first.c_str());
            } else if (!silent && !channel->IsP2pOpen()) {
                channel->OpenP2p();
                kManagerLog(kLogInfo, "Activate slient channel, mobile network(%s), id(%s), type(%s), url(%s)",
                            mobile ? "yes" : "no", channel->id.c_str(), channel->GetKindName(), it->first.c_str());
            }
        }
        ++it;
    }
}

void Manager::UpdateChannelParams(const json::Value& params) {
    for (auto& [url, channel] : channels_) channel->UpdateParams(params);
}

bool Manager::TrafficReport(const json::Value& params, const std::string& playUrl, json::Value& reply) {
    const std::shared_ptr<Channel> channel = FindChannelByUrl(playUrl);
    if (!channel) return false;
    reply["channel"] = json::Value(json::objectValue);
    channel->TrafficToJson(params, reply["channel"]);
    kManagerLog(kLogTrace, "traffic report channel id(%s), url(%s), total %d channel(s) now", channel->id.c_str(),
                playUrl.c_str(), static_cast<int>(channels_.size()));
    return true;
}

void Manager::ToJson(const json::Value& params, json::Value& reply) {
    json::Value& manager = reply["manager"];
    manager = json::Value(json::objectValue);
    manager["defaultMultiMode"] = defaultMultiMode;
    manager["channelCapacity"] = static_cast<int>(channelCapacity);
    manager["downloadCapacity"] = downloadCapacity;
    manager["downloadParallelCount"] = downloadParallelCount;
    manager["playedHistoryCount"] = static_cast<json::UInt>(playedHistoryKeys_.size());
    json::Value& list = reply["channels"];
    list = json::Value(json::arrayValue);
    for (auto& [url, channel] : channels_) {
        json::Value& element = list.append(json::Value());
        channel->StateToJson(params, element);
    }
}

void Manager::GlobalToJson(json::Value& state) {
    json::Value& global = state["global"];
    global["stop_sleep_time"] = 0;
    json::Value& detector = global["range_limitation_detector"];
    detector["mode"] = 2;
    detector["download_rate"] = 0;
    for (auto& [url, channel] : channels_) {
        if (!channel->GetPeers().opened) continue;
        detector["download_rate"] =
            json::Value(static_cast<json::Int64>(channel->GetStats().GetFigures().urgentReceiveSpeed));
        break;
    }
    global["latest_stop_delay_time"] = 0;
    global["latest_dispatch_delay_time"] = 0;

    state["history_tasks"]["stats"];
    state["resources"] = json::Value(json::arrayValue);
    // Both members exist now, so no later insertion moves them.
    json::Value& stats = state["history_tasks"]["stats"];
    json::Value& resources = state["resources"];
    for (auto& [url, channel] : channels_) {
        json::Value& element = resources.append(json::Value());
        channel->CurrentStateToJson(element);
        if (channel->GetPeers().opened) continue;
        // Closed channels still count in the history totals.
        const auto add = [&stats](const char* key, int64_t figure) {
            stats[key] = json::Value(static_cast<json::Int64>(stats[key].asInt64() + figure));
        };
        add("total_play_size", channel->GetStats().GetFigures().totalReceiveBytes);
        add("download_slices", channel->GetStats().GetFigures().totalReceivePieces);
        add("payload_slices", channel->GetStats().GetFigures().totalReceivePieces);
        add("total_send_slices", channel->GetStats().GetFigures().totalSendPieces);
        stats["payload_play_state"] = 0;
        stats["payload_duration"] = 0;
        stats["total_send_duration"] = 0;
    }
}

void Manager::AddPlayedHistoryKey(const std::string& key) { playedHistoryKeys_.insert(key); }

std::shared_ptr<Channel> Manager::FindChannelById(const std::string& id) const {
    for (const auto& [url, channel] : channels_) {
        if (channel->id == id) return channel;
    }
    return nullptr;
}

std::shared_ptr<Channel> Manager::FindChannelByUrl(const std::string& playUrl) const {
    const auto found = channels_.find(playUrl);
    return found == channels_.end() ? nullptr : found->second;
}

}  // namespace logic::base
