#include "engine/logic/base/Channel.h"

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/MD5.h"
#include "engine/core/common/TypeNames.h"
#include "engine/core/storage/Bucket.h"
#include "engine/core/storage/MemoryBucket.h"
#include "engine/core/storage/Pool.h"
#include "engine/core/supernode/EngineVersion.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpDownloader.h"
#include "engine/logic/base/BlockRequestSchedule.h"
#include "engine/logic/base/EventListener.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/base/Peer.h"
#include "engine/protocol/TransportFactory.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/Session.h"
#include "engine/tools/collector/ClientStage.h"
#include "engine/tools/collector/ReportClient.h"
#include "platform/foundation/Post.h"

namespace logic::base {

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;

namespace {

constexpr LogScope kChannelLog{"logic::base::Channel"};

}  // namespace

Channel::Channel(int32_t kind, const std::string& playUrlKey, const core::supernode::Url& parsedPlayUrl,
                 Manager* manager, boost::asio::io_context& ioService, logic::base::EventListener* listener)
    : kind(kind),
      id(core::common::MD5::HexString(playUrlKey, false)),
      playUrlKey(playUrlKey),
      playUrl_(parsedPlayUrl),
      requestTimer_(ioService),
      scheduleTimer_(ioService),
      manager_(manager),
      ioService_(ioService),
      listener_(listener) {
    meta_.SetChannel(kind, id, playUrlKey);
    reportClient_ = std::make_shared<tools::collector::ReportClient>(ioService, GetEnvironment(), context_, meta_);
    open_.createTime = open_.activeTime = GetTickMicroseconds();
}

// Only the base part is left to close here; a kind closes its own part in
// its destructor first.
Channel::~Channel() { Channel::Close(); }

core::supernode::Enviroment& Channel::GetEnvironment() const { return manager_->GetEnvironment(); }

const char* Channel::GetKindName() const { return core::common::GetChannelTypeName(kind); }

void Channel::StartTimer(int32_t argument, protocol::base::Timer& timer, int64_t milliseconds) {
    timer.ArmFor(*this, milliseconds, [argument, &timer](Channel& self) { self.OnTimer(argument, &timer, 0); });
}

void Channel::UpdatePeerSpeeds(int64_t now, PeerList& peers) {
    for (const std::shared_ptr<Peer>& peer : peers) peer->RefreshReceiveSpeed(now);
}

int64_t Channel::SegmentStart(const core::supernode::MetaSegment& segment) const {
    return kind == kKindLive ? segment.startTime : segment.startTimeActual;
}

size_t Channel::PlayerIndex() const {
    if (player_.playerSegmentIndex < 0 || static_cast<size_t>(player_.playerSegmentIndex) >= meta_.segments.size())
        return 0;
    return static_cast<size_t>(player_.playerSegmentIndex);
}

// Walks from the player's segment while the bucket could still hold what is
// walked; returns the summed durations (ms) and the first segment's start.
int64_t Channel::BufferableLengthWithPeers(int64_t& start) {
    start = 0;
    if (player_.urgentSegmentId < 0 || meta_.segments.empty()) return 0;
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    const uint64_t capacity = bucket ? bucket->GetCapacity() : 0;
    const uint64_t maxBlocks = bucket ? bucket->GetMaxBlockCount() : 0;
    const size_t first = PlayerIndex();
    start = SegmentStart(meta_.segments[first]);
    uint64_t size = 0;
    int64_t length = 0;
    for (size_t i = first; i < meta_.segments.size(); ++i) {
        const core::supernode::MetaSegment& segment = meta_.segments[i];
        const size_t walkedBefore = i - first;
        length += segment.duration;
        if (segment.size > 0) {
            size += static_cast<uint64_t>(segment.size);
            if (size > capacity * 2 / 3 || walkedBefore + 6 > maxBlocks) break;
        } else if (walkedBefore + 1 >= 11) {
            break;
        }
    }
    return length;
}

// The urgent window's media from the player's segment on.
int64_t Channel::BufferableLengthAlone(int64_t unit, int64_t& start) {
    start = 0;
    if (player_.urgentSegmentId < 0 || meta_.segments.empty()) return 0;
    const int64_t window = GetUrgentDuration(unit);
    const size_t first = PlayerIndex();
    start = SegmentStart(meta_.segments[first]);
    int64_t summed = 0;
    int64_t end = start;
    for (size_t i = first; i < meta_.segments.size() && summed < window; ++i) {
        const core::supernode::MetaSegment& segment = meta_.segments[i];
        summed += segment.duration;
        end = SegmentStart(segment) + segment.duration;
    }
    return end - start;
}

void Channel::UpdateStateDurations() {
    const int64_t unit = GetEnvironment().IsMobileNetwork() ? 1000 : 1500;
    const int64_t downloaded = GetDownloadedDuration();
    const double percent =
        meta_.GetHeader().totalDuration < 1
            ? 0.0
            : static_cast<double>(downloaded) * 100 / static_cast<double>(meta_.GetHeader().totalDuration);
    int64_t start = 0;
    const int64_t bufferable =
        peers_.otherPeers.empty() ? BufferableLengthAlone(unit, start) : BufferableLengthWithPeers(start);
    stats_.SetDownloaded(downloaded, percent, downloaded - start);
    const StatData::Figures& figures = stats_.GetFigures();
    core::supernode::ChannelStateSlot* slot = GetEnvironment().GetChannelSlot(peers_.stateSlotIndex);
    if (slot == nullptr) return;
    slot->setDownloadedDuration(figures.downloadedDuration);
    slot->setTotalDuration(meta_.GetHeader().totalDuration);
    slot->setDownloadedPercent(figures.downloadedPercent);
    slot->setCanBufferedLength(bufferable);
    slot->setDownloadedDurationFromUrgent(figures.downloadedDurationFromUrgent);
}

void Channel::UpdateStateRates() {
    core::supernode::ChannelStateSlot* slot = GetEnvironment().GetChannelSlot(peers_.stateSlotIndex);
    if (slot == nullptr) return;
    slot->setUrgentReceiveSpeed(stats_.GetFigures().urgentReceiveSpeed);
    slot->setLastReceiveSpeed(stats_.GetFigures().lastReceiveSpeed);
}

std::shared_ptr<Peer> Channel::FindIdleStablePeer() {
    for (const std::shared_ptr<Peer>& peer : peers_.stablePeers) {
        if (peer->pendingRequestCount() < 1) return peer;
    }
    return nullptr;
}

int32_t Channel::CountBusyOtherPeers() {
    int32_t busy = 0;
    for (const std::shared_ptr<Peer>& peer : peers_.otherPeers) {
        if (peer->HasRequestInFlight()) ++busy;
    }
    return busy;
}

int64_t Channel::GetUrgentDuration(int64_t unit) {
    int64_t window = static_cast<int64_t>(context_.GetTuning().p2pUrgentSize) * unit;
    const int64_t index =
        meta_.FindSegmentIndex(player_.urgentSegmentId >= 0 ? player_.urgentSegmentId : player_.playerSegmentId);
    const size_t player = index >= 0 ? static_cast<size_t>(index) : PlayerIndex();
    if (player + 1 < meta_.segments.size() && meta_.segments[player].duration >= window) {
        window = std::max<int64_t>(meta_.segments[player].duration, 0) +
                 std::max<int64_t>(meta_.segments[player + 1].duration, 0);
    }
    return window;
}

int64_t Channel::GetDownloadedDuration() {
    if (meta_.segments.empty()) return 0;
    const size_t first = PlayerIndex();
    int64_t position = SegmentStart(meta_.segments[first]);
    for (size_t i = first; i < meta_.segments.size(); ++i) {
        const core::supernode::MetaSegment& segment = meta_.segments[i];
        if (segment.completedTime == 0) break;
        position = SegmentStart(segment) + segment.duration;
    }
    return position;
}

std::shared_ptr<core::storage::Bucket> Channel::GetBucket() { return ChooseBucket(false); }

std::shared_ptr<core::storage::Bucket> Channel::ChooseBucket(bool memoryOnly) {
    core::storage::Pool* storage = core::storage::Pool::Instance();
    if (storage == nullptr) return nullptr;
    if (memoryOnly) return storage->GetMemoryBucket();
    return storage->GetDefaultBucket();
}

bool Channel::StartTransports() {
    peers_.stablePeers.clear();
    peers_.otherPeers.clear();
    return peers_.pool && peers_.pool->Initialize();
}

void Channel::RequestGslbForPlayUrl() {
    open_.gslbRequestUrl = playUrl_.ToString();
    RequestGslb();
}

bool Channel::Open() {
    core::supernode::Enviroment& environment = GetEnvironment();
    if (peers_.stateSlotIndex < 0) peers_.stateSlotIndex = environment.AcquireChannelSlot(id);
    ResetOpenFigures();
    reportClient_->start();
    if (peers_.pool) peers_.pool->CancelRequest();
    peers_.pool =
        std::make_shared<protocol::base::Pool>(environment, context_, meta_, ioService_, this, protocol::MakeTransport);
    if (peers_.schedule) peers_.schedule->Close();
    peers_.schedule = std::make_shared<BlockRequestSchedule>(*this);
    peers_.opened = true;
    reply_.replied = false;
    reply_.metaResponseCode = 0;
    ReadPositionParams();
    DetectDirectMeta();
    const json::Value& mediaParams = environment.CustomMediaParams();
    if (mediaParams.type() == json::objectValue) {
        for (const std::string& name : mediaParams.getMemberNames()) {
            playUrl_.query[name] = mediaParams.find(name).asString();
        }
    }
    environment.ApplyAppParams(playUrl_.query);
    context_.BuildRequestParams(playUrl_, environment);
    context_.SetChannelId(id);
    playUrl_.query["rvn"] = std::to_string(core::supernode::kEngineVersionNumber);
    playUrl_.query["rvnid"] = environment.GetSettings().moduleId;
    playUrl_.query["appid"] = environment.GetSettings().externalAppId;
    context_.NextReportSerial();
    tools::collector::ClientStage stage(nullptr);
    stage.type = 0;  // "init"
    reportClient_->sendStage(stage);
    return true;
}

void Channel::SetOrigin(int32_t group, bool fromSlice, int64_t tagTime) {
    params_.groupType = group;
    params_.openedBySlice = fromSlice;
    params_.urlTagTime = tagTime;
}

void Channel::ResetOpenFigures() {
    open_.attempts = {};
    open_.openTime = open_.activeTime = GetTickMicroseconds();
    player_.lastPlayerRequestTime = 0;
    player_.urgentSegmentId = -1;
    player_.urgentIncompleteCount = 0;
}

// Positions arrive in seconds; the channel keeps milliseconds.
void Channel::ReadPositionParams() {
    const auto milliseconds = [this](const char* key, int64_t& target) {
        if (params_.playParams.isMember(key))
            target = static_cast<int64_t>(params_.playParams.find(key).asDouble() * 1000);
    };
    milliseconds("playpos", params_.playerInitialPosition);
    milliseconds("skippos", params_.playerSkipPosition);
    milliseconds("skipduration", params_.playerSkipDuration);
    if (params_.playParams.isMember("overLoadProtect")) ReadOverloadProtect();
}

// A positive value turns protection on, also on a channel that a request
// without it opened (a player swapping the stream back opens it so): the
// asker wants the JSON answer, which a channel that has replied builds now.
void Channel::ReadOverloadProtect() {
    params_.overloadProtectValue = params_.playParams.find("overLoadProtect").asInt();
    if (params_.overloadProtectValue <= 0 || params_.overloadProtectEnabled) return;
    params_.overloadProtectEnabled = true;
    if (reply_.replied) BuildOverloadErrorJson();
}

void Channel::AttachStreamOutput(void* output, bool detach) {}

bool Channel::Close() {
    if (peers_.opened && reportClient_) traffic_.reportIfDue(*reportClient_, true);
    peers_.opened = false;
    open_.closeTime = GetTickMicroseconds();
    peers_.stablePeers.clear();
    peers_.otherPeers.clear();
    requestTimer_.Cancel();
    scheduleTimer_.Cancel();
    if (reportClient_) reportClient_->stop();
    if (open_.download) open_.download->Stop();
    if (peers_.pool) peers_.pool->CancelRequest();
    if (peers_.schedule) peers_.schedule->Close();
    open_.download.reset();
    peers_.pool.reset();
    peers_.schedule.reset();
    ClearSegments();
    if (peers_.stateSlotIndex >= 0) {
        GetEnvironment().ReleaseChannelSlot(id);
        peers_.stateSlotIndex = -1;
    }
    return true;
}

// A download channel's blocks stay in the bucket: they are the download.
void Channel::ClearSegments() {
    if (kind != kKindDownload && !meta_.segments.empty()) {
        const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
        if (bucket) {
            for (const core::supernode::MetaSegment& segment : meta_.segments) {
                bucket->Remove(meta_.MakeSegmentKey(segment.id));
            }
        }
    }
    meta_.segments.clear();
    meta_.UpdateIndexes();
}

bool Channel::Pause() {
    peers_.paused = true;
    const int64_t now = GetTickMicroseconds();
    for (const std::shared_ptr<Peer>& peer : PeerList(peers_.stablePeers)) {
        if (peer->pendingRequestCount() <= 0) continue;
        protocol::base::Session* session = peer->session().get();
        kChannelLog(kLogInfo, "[%s]Peer paused, peer id(%s), address(%s) for channel(%s)", GetKindName(),
                    session ? session->remoteId.c_str() : "", session ? session->addressText.c_str() : "", id.c_str());
        ReleasePeerPieces(peer);
        ResetPeer(now, false, peer);
    }
    if (peers_.opened && IsP2pSelected()) CloseP2p();
    return true;
}

bool Channel::Resume() {
    peers_.paused = false;
    if (peers_.opened && !meta_.segments.empty()) PostSchedule(false);
    return true;
}

void Channel::SetParams(const json::Value& params, const json::Value& contextParams, const Headers& headers) {
    params_.playParams = params;
    params_.taskid = params_.playParams.find("taskid").asString();
    meta_.SetTaskId(params_.taskid);
    if (params_.playParams.isMember("icp")) params_.icpCode = params_.playParams.find("icp").asInt();
    if (params_.playParams.isMember("overLoadProtect")) {
        ReadOverloadProtect();
    } else if (params_.overloadProtectEnabled) {
        params_.overloadProtectValue = 2;
    }
    context_.ApplyCustomParams(params_.playParams, contextParams, headers);
}

bool Channel::Activate(bool playerActive) {
    open_.activeTime = GetTickMicroseconds();
    const bool mobile = GetEnvironment().IsMobileNetwork();
    if (!playerActive || !peers_.opened || !IsP2pSelected()) return false;
    if (mobile || IsP2pOpen() || peers_.paused) return false;
    OpenP2p();
    kChannelLog(kLogInfo, "[%s]Active to reopen channel(%s) id(%s) p2p protocols ....", GetKindName(),
                meta_.GetOrigin().channelUrl.c_str(), id.c_str());
    return true;
}

void Channel::OnPlayerFlush(int64_t now) {
    player_.playerFlushInterval =
        player_.playerFlushTime > 0 && player_.playerFlushTime < now ? now - player_.playerFlushTime : 0;
    player_.playerFlushMaxInterval = std::max(player_.playerFlushMaxInterval, player_.playerFlushInterval);
    player_.playerFlushTime = now;
}

// A burst of arrivals asks for a schedule pass each; one pass queued per kind
// serves them all, as it looks at the state it finds when it runs.
void Channel::PostSchedule(bool p2pTriggered) {
    bool& queued = scheduleQueued_[p2pTriggered ? 1 : 0];
    if (queued) return;
    queued = true;
    std::shared_ptr<Channel> self = shared_from_this();
    foundation::post(ioService_, [self, p2pTriggered] {
        self->scheduleQueued_[p2pTriggered ? 1 : 0] = false;
        self->RunSchedule(p2pTriggered);
    });
}

core::supernode::MetaSegment* Channel::FindSegmentByTime(int64_t mediaTime) {
    for (core::supernode::MetaSegment& segment : meta_.segments) {
        if (segment.startTimeActual + segment.duration >= mediaTime) return &segment;
    }
    return nullptr;
}

int64_t Channel::Seek(int64_t mediaTime) { return -1; }
void Channel::OnTimer(int32_t argument, protocol::base::Timer* timer, int error) {}
void Channel::OnChannelError(int32_t code, const std::string& details) {}
void Channel::PrepareDirectMeta() {}
void Channel::UpdateParams(const json::Value& params) {}

bool Channel::OpenP2p() { return peers_.pool ? peers_.pool->OpenP2pManagers() : false; }

bool Channel::CloseP2p() {
    peers_.otherPeers.clear();
    return peers_.pool ? peers_.pool->CloseP2pManagers() : false;
}

bool Channel::IsP2pOpen() const { return peers_.pool && peers_.pool->IsP2pOpen(); }
bool Channel::IsP2pSelected() const { return peers_.pool && peers_.pool->SelectorTime() > 0; }

void Channel::StartFarDownload(int64_t segmentId) {}

}  // namespace logic::base
