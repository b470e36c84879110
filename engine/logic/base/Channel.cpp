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
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/Session.h"
#include "engine/tools/collector/ClientStage.h"
#include "engine/tools/collector/ReportClient.h"
#include "platform/foundation/Post.h"

namespace logic::base {

using core::common::GetTickMicroseconds;
using core::common::kLogInfo;
using core::common::LogScope;

namespace {

constexpr LogScope kLog{"logic::base::Channel"};

}  // namespace

Channel::Channel(int32_t kind, const std::string& playUrlKey, const core::supernode::Url& parsedPlayUrl,
                 Manager* manager, boost::asio::io_context& ioService, logic::base::EventListener* listener)
    : kind(kind),
      id(core::common::MD5::HexString(playUrlKey, false)),
      playUrlKey(playUrlKey),
      playUrl(parsedPlayUrl),
      requestTimer(ioService),
      scheduleTimer(ioService),
      manager_(manager),
      ioService_(ioService),
      listener_(listener) {
    meta.type = kind;
    meta.channelId = id;
    meta.channelUrl = playUrlKey;
    reportClient = std::make_shared<tools::collector::ReportClient>(ioService, GetEnvironment(), context, meta);
    createTime = activeTime = GetTickMicroseconds();
}

// Only the base part is left to close here; a kind closes its own part in
// its destructor first.
Channel::~Channel() { Channel::Close(); }

core::supernode::Enviroment& Channel::GetEnvironment() const { return manager_->GetEnvironment(); }

const char* Channel::GetKindName() const { return core::common::GetChannelTypeName(kind); }



void Channel::StartTimer(int32_t argument, protocol::base::Timer& timer, int64_t milliseconds) {
    protocol::base::ScheduleOwnerTimer(*this, argument, timer, milliseconds);
}



void Channel::UpdatePeerSpeeds(int64_t now, PeerList& peers) {
    for (const std::shared_ptr<Peer>& peer : peers) peer->RefreshReceiveSpeed(now);
}

int64_t Channel::SegmentStart(const core::supernode::MetaSegment& segment) const {
    return kind == kKindLive ? segment.startTime : segment.startTimeActual;
}

size_t Channel::PlayerIndex() const {
    if (playerSegmentIndex < 0 || static_cast<size_t>(playerSegmentIndex) >= meta.segments.size()) return 0;
    return static_cast<size_t>(playerSegmentIndex);
}

// Walks from the player's segment while the bucket could still hold what is
// walked; returns the summed durations (ms) and the first segment's start.
int64_t Channel::BufferableLengthWithPeers(int64_t& start) {
    start = 0;
    if (urgentSegmentId < 0 || meta.segments.empty()) return 0;
    const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
    const uint64_t capacity = bucket ? bucket->GetCapacity() : 0;
    const uint64_t maxBlocks = bucket ? bucket->GetMaxBlockCount() : 0;
    const size_t first = PlayerIndex();
    start = SegmentStart(meta.segments[first]);
    uint64_t size = 0;
    int64_t length = 0;
    for (size_t i = first; i < meta.segments.size(); ++i) {
        const core::supernode::MetaSegment& segment = meta.segments[i];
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
    if (urgentSegmentId < 0 || meta.segments.empty()) return 0;
    const int64_t window = GetUrgentDuration(unit);
    const size_t first = PlayerIndex();
    start = SegmentStart(meta.segments[first]);
    int64_t summed = 0;
    int64_t end = start;
    for (size_t i = first; i < meta.segments.size() && summed < window; ++i) {
        const core::supernode::MetaSegment& segment = meta.segments[i];
        summed += segment.duration;
        end = SegmentStart(segment) + segment.duration;
    }
    return end - start;
}

void Channel::UpdateStateDurations() {
    const int64_t unit = GetEnvironment().IsMobileNetwork() ? 1000 : 1500;
    stats.downloadedDuration = GetDownloadedDuration();
    stats.downloadedPercent = meta.totalDuration < 1 ? 0.0
                                                     : static_cast<double>(stats.downloadedDuration) * 100 /
                                                           static_cast<double>(meta.totalDuration);
    int64_t start = 0;
    const int64_t bufferable =
        otherPeers.empty() ? BufferableLengthAlone(unit, start) : BufferableLengthWithPeers(start);
    stats.downloadedDurationFromUrgent = stats.downloadedDuration - start;
    core::supernode::ChannelStateSlot* slot = GetEnvironment().GetChannelSlot(stateSlotIndex);
    if (slot == nullptr) return;
    slot->downloadedDuration = stats.downloadedDuration;
    slot->totalDuration = meta.totalDuration;
    slot->downloadedPercent = stats.downloadedPercent;
    slot->canBufferedLength = bufferable;
    slot->downloadedDurationFromUrgent = stats.downloadedDurationFromUrgent;
}

void Channel::UpdateStateRates() {
    core::supernode::ChannelStateSlot* slot = GetEnvironment().GetChannelSlot(stateSlotIndex);
    if (slot == nullptr) return;
    slot->urgentReceiveSpeed = stats.urgentReceiveSpeed;
    slot->lastReceiveSpeed = stats.lastReceiveSpeed;
}


std::shared_ptr<Peer> Channel::FindIdleStablePeer() {
    for (const std::shared_ptr<Peer>& peer : stablePeers) {
        if (peer->pendingRequestCount < 1) return peer;
    }
    return nullptr;
}


int32_t Channel::CountBusyOtherPeers() {
    int32_t busy = 0;
    for (const std::shared_ptr<Peer>& peer : otherPeers) {
        if (peer->HasRequestInFlight()) ++busy;
    }
    return busy;
}

int64_t Channel::GetUrgentDuration(int64_t unit) {
    int64_t window = static_cast<int64_t>(context.p2pUrgentSize) * unit;
    const int64_t index = meta.FindSegmentIndex(urgentSegmentId >= 0 ? urgentSegmentId : playerSegmentId);
    const size_t player = index >= 0 ? static_cast<size_t>(index) : PlayerIndex();
    if (player + 1 < meta.segments.size() && meta.segments[player].duration >= window) {
        window = std::max<int64_t>(meta.segments[player].duration, 0) +
                 std::max<int64_t>(meta.segments[player + 1].duration, 0);
    }
    return window;
}

int64_t Channel::GetDownloadedDuration() {
    if (meta.segments.empty()) return 0;
    const size_t first = PlayerIndex();
    int64_t position = SegmentStart(meta.segments[first]);
    for (size_t i = first; i < meta.segments.size(); ++i) {
        const core::supernode::MetaSegment& segment = meta.segments[i];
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
    stablePeers.clear();
    otherPeers.clear();
    return pool && pool->Initialize();
}

void Channel::RequestGslbForPlayUrl() {
    gslbRequestUrl = playUrl.ToString();
    RequestGslb();
}


bool Channel::Open() {
    core::supernode::Enviroment& environment = GetEnvironment();
    if (stateSlotIndex < 0) stateSlotIndex = environment.AcquireChannelSlot(id);
    ResetOpenFigures();
    reportClient->start();
    if (pool) pool->CancelRequest();
    pool = std::make_shared<protocol::base::Pool>(environment, context, meta, ioService_, this);
    if (schedule) schedule->Close();
    schedule = std::make_shared<BlockRequestSchedule>(*this);
    opened = true;
    replied = false;
    metaResponseCode = 0;
    ReadPositionParams();
    DetectDirectMeta();
    const json::Value& mediaParams = environment.customMediaParams;
    if (mediaParams.type() == json::objectValue) {
        for (const std::string& name : mediaParams.getMemberNames()) {
            playUrl.query[name] = mediaParams.find(name).asString();
        }
    }
    environment.ApplyAppParams(playUrl.query);
    context.BuildRequestParams(playUrl, environment);
    context.channelId = id;
    playUrl.query["rvn"] = std::to_string(core::supernode::kEngineVersionNumber);
    playUrl.query["rvnid"] = environment.moduleId;
    playUrl.query["appid"] = environment.externalAppId;
    ++context.reportSerial;
    tools::collector::ClientStage stage(nullptr);
    stage.type = 0;  // "init"
    reportClient->sendStage(stage);
    return true;
}

void Channel::ResetOpenFigures() {
    gslbTries = checksumTries = metaTries = 0;
    gslbServerResponseCode = 0;
    gslbServerErrorCode = -1;
    checksumServerResponseCode = 0;
    metaServerResponseCode = 0;
    segmentNotFoundCount = 0;
    openTime = activeTime = GetTickMicroseconds();
    lastPlayerRequestTime = 0;
    urgentSegmentId = -1;
    urgentIncompleteCount = 0;
}

// Positions arrive in seconds; the channel keeps milliseconds.
void Channel::ReadPositionParams() {
    const auto milliseconds = [this](const char* key, int64_t& target) {
        if (playParams.isMember(key)) target = static_cast<int64_t>(playParams.find(key).asDouble() * 1000);
    };
    milliseconds("playpos", playerInitialPosition);
    milliseconds("skippos", playerSkipPosition);
    milliseconds("skipduration", playerSkipDuration);
    if (playParams.isMember("overLoadProtect")) {
        overloadProtectValue = playParams.find("overLoadProtect").asInt();
        if (overloadProtectValue > 0) overloadProtectEnabled = true;
    }
}

void Channel::AttachStreamOutput(void* output, bool detach) {}

bool Channel::Close() {
    if (opened && reportClient) traffic.reportIfDue(*reportClient, true);
    opened = false;
    closeTime = GetTickMicroseconds();
    stablePeers.clear();
    otherPeers.clear();
    requestTimer.Cancel();
    scheduleTimer.Cancel();
    if (reportClient) reportClient->stop();
    if (download) download->Stop();
    if (pool) pool->CancelRequest();
    if (schedule) schedule->Close();
    download.reset();
    pool.reset();
    schedule.reset();
    ClearSegments();
    if (stateSlotIndex >= 0) {
        GetEnvironment().ReleaseChannelSlot(id);
        stateSlotIndex = -1;
    }
    return true;
}

// A download channel's blocks stay in the bucket: they are the download.
void Channel::ClearSegments() {
    if (kind != kKindDownload && !meta.segments.empty()) {
        const std::shared_ptr<core::storage::Bucket> bucket = GetBucket();
        if (bucket) {
            for (const core::supernode::MetaSegment& segment : meta.segments) {
                bucket->Remove(meta.MakeSegmentKey(segment.id));
            }
        }
    }
    meta.segments.clear();
    meta.UpdateIndexes();
}

bool Channel::Pause() {
    paused = true;
    const int64_t now = GetTickMicroseconds();
    for (const std::shared_ptr<Peer>& peer : PeerList(stablePeers)) {
        if (peer->pendingRequestCount <= 0) continue;
        protocol::base::Session* session = peer->session.get();
        kLog(kLogInfo, "[%s]Peer paused, peer id(%s), address(%s) for channel(%s)", GetKindName(),
             session ? session->remoteId.c_str() : "", session ? session->addressText.c_str() : "", id.c_str());
        ReleasePeerPieces(peer);
        ResetPeer(now, false, peer);
    }
    if (opened && IsP2pSelected()) CloseP2p();
    return true;
}

bool Channel::Resume() {
    paused = false;
    if (opened && !meta.segments.empty()) PostSchedule(false);
    return true;
}

void Channel::SetParams(const json::Value& params, const json::Value& contextParams, const Headers& headers) {
    playParams = params;
    taskid = playParams.find("taskid").asString();
    meta.taskId = taskid;
    if (playParams.isMember("icp")) icpCode = playParams.find("icp").asInt();
    if (playParams.isMember("overLoadProtect")) {
        overloadProtectValue = playParams.find("overLoadProtect").asInt();
    } else if (overloadProtectEnabled) {
        overloadProtectValue = 2;
    }
    context.ApplyCustomParams(playParams, contextParams, headers);
}

bool Channel::Activate(bool playerActive) {
    activeTime = GetTickMicroseconds();
    const bool mobile = GetEnvironment().IsMobileNetwork();
    if (!playerActive || !opened || !IsP2pSelected()) return false;
    if (mobile || IsP2pOpen() || paused) return false;
    OpenP2p();
    kLog(kLogInfo, "[%s]Active to reopen channel(%s) id(%s) p2p protocols ....", GetKindName(), meta.channelUrl.c_str(),
         id.c_str());
    return true;
}

void Channel::OnPlayerFlush(int64_t now) {
    playerFlushInterval = playerFlushTime > 0 && playerFlushTime < now ? now - playerFlushTime : 0;
    playerFlushMaxInterval = std::max(playerFlushMaxInterval, playerFlushInterval);
    playerFlushTime = now;
}

void Channel::PostSchedule(bool p2pTriggered) {
    std::shared_ptr<Channel> self = shared_from_this();
    foundation::post(ioService_, [self, p2pTriggered] { self->RunSchedule(p2pTriggered); });
}


core::supernode::MetaSegment* Channel::FindSegmentByTime(int64_t mediaTime) {
    for (core::supernode::MetaSegment& segment : meta.segments) {
        if (segment.startTimeActual + segment.duration >= mediaTime) return &segment;
    }
    return nullptr;
}

int64_t Channel::Seek(int64_t mediaTime) { return -1; }
void Channel::OnTimer(int32_t argument, protocol::base::Timer* timer, int error) {}
void Channel::OnChannelError(int32_t code, const std::string& details) {}
void Channel::PrepareDirectMeta() {}
void Channel::UpdateParams(const json::Value& params) {}

bool Channel::OpenP2p() { return pool ? pool->OpenP2pManagers() : false; }

bool Channel::CloseP2p() {
    otherPeers.clear();
    return pool ? pool->CloseP2pManagers() : false;
}

bool Channel::IsP2pOpen() const { return pool && pool->p2pOpen; }
bool Channel::IsP2pSelected() const { return pool && pool->selectorTime > 0; }

void Channel::StartFarDownload(int64_t segmentId) {}

}  // namespace logic::base
