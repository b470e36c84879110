// The real-time channel's peer scheduling: which peer provides each
// sub-stream, trials of new peers, the rotation of the CDN nodes, and the
// peers that take this device's upload sub-stream.
#include <algorithm>
#include <vector>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/logic/base/Peer.h"
#include "engine/logic/rtlstream/Channel.h"
#include "engine/logic/rtlstream/PeerDetector.h"
#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/base/StreamStatusReport.h"

namespace logic::rtlstream {
namespace {

using namespace core::common;
using protocol::base::StreamStatusReport;

constexpr LogScope kChannelPeerScheduleLog("logic::rtlstream::Channel");
constexpr int64_t kMicrosPerMilli = 1000;

const char* NameOf(const base::Peer& peer) { return peer.session() ? peer.session()->name.c_str() : ""; }

}  // namespace

bool Channel::SendCommand(base::Peer& peer, uint32_t type, uint32_t timestamp, int32_t subStream, base::Media* media,
                          bool flag) {
    if (!peer.session()) return false;
    protocol::base::StreamCommand command;
    command.type = type;
    command.timestamp = timestamp;
    command.substream = static_cast<uint32_t>(subStream);
    command.media = media;
    command.flag = flag ? 1 : 0;
    return peer.session()->SendStreamCommand(command);
}

std::shared_ptr<base::Peer> Channel::FindOtherPeer(const protocol::base::Session* session) const {
    for (const std::shared_ptr<base::Peer>& peer : peers_.otherPeers) {
        if (peer->session().get() == session) return peer;
    }
    return nullptr;
}

bool Channel::IsProvider(const base::Peer& peer) const {
    const int32_t s = peer.stream().subStream;
    return s >= 0 && static_cast<uint32_t>(s) < subStreams_.size() && subStreams_[s].provider.get() == &peer;
}

bool Channel::DeliveredUpTo(int32_t subStream, uint32_t timestamp) const {
    if (subStream < 0 || static_cast<uint32_t>(subStream) >= subStreams_.size()) return false;
    const StreamStatus& status = subStreams_[subStream];
    if (!status.provider && peers_.stablePeers.empty()) return false;
    // Compared in 32 bits, so a wrap of the stream time counts as newer.
    return static_cast<int32_t>(timestamp - static_cast<uint32_t>(status.maxTimestamp)) <= 0;
}

bool Channel::IsUploadPeer(const base::Peer& peer) const {
    return std::any_of(uploadPeers_.begin(), uploadPeers_.end(),
                       [&peer](const std::shared_ptr<base::Peer>& entry) { return entry.get() == &peer; });
}

bool Channel::AllTracksReady() const {
    const size_t count = std::min<size_t>(queues_.size(), 31);
    const int32_t all = static_cast<int32_t>((1u << count) - 1);
    return count > 0 && (readyMask_ & all) == all;
}

size_t Channel::HelloBudget() const {
    if (!AllTracksReady() || uploadPeers_.size() >= uploadLimit_) return 0;
    return uploadLimit_ - uploadPeers_.size();
}

void Channel::requestFromStablePeer() {
    if (peers_.stablePeers.empty()) {
        kChannelPeerScheduleLog(kLogError, "Stablepeer has no valid entries!");
        return;
    }
    base::Peer& active = *peers_.stablePeers.front();
    SendCommand(active, kRequest, 0, -1, Adapter(), false);
    ++active.mutableStream().commandsSent;
    for (uint32_t i = 0; i < subStreams_.size(); ++i) {
        if (subStreams_[i].provider) {
            SendCommand(active, kStop, static_cast<uint32_t>(subStreams_[i].maxTimestamp), static_cast<int32_t>(i),
                        Adapter(), true);
        }
    }
    active.StartSpeedWindow();
}

void Channel::rotateStablePeer() {
    if (peers_.stablePeers.empty()) {
        kChannelPeerScheduleLog(kLogError, "Stablepeer has no enough valid entries!");
        return;
    }
    const std::shared_ptr<base::Peer> active = peers_.stablePeers.front();
    peers_.stablePeers.pop_front();
    if (!peers_.stablePeers.empty()) {
        kChannelPeerScheduleLog(kLogInfo, "Push stable peer [%s] as last candicator! ", NameOf(*active));
        SendCommand(*active, kStop, 0, -1, Adapter(), false);
        active->SampleSpeed(GetTickMicroseconds());
        ++active->mutableStream().commandsSent;
        requestFromStablePeer();
    } else {
        kChannelPeerScheduleLog(kLogInfo, "The only stable peer [%s] has timeout for %d times! ", NameOf(*active),
                                static_cast<int>(active->stream().timeouts));
    }
    peers_.stablePeers.push_back(active);
}

// The first CDN session to open delivers the whole stream; a P2P peer learns
// at once which sub-stream we upload and whether a slot is free.
void Channel::onProtocolSessionOpen(protocol::base::Session* session) {
    if (session == nullptr) return;
    if (session->IsCdn()) {
        const size_t stableBefore = peers_.stablePeers.size();
        base::Channel::onProtocolSessionOpen(session);
        if (stableBefore != 0) return;
        if (peers_.stablePeers.size() != 1) {
            LogErrorDetect("onProtocolSessionOpen");
            if (peers_.stablePeers.empty()) return;
        }
        requestFromStablePeer();
        return;
    }
    base::Channel::onProtocolSessionOpen(session);
    if (subStreamCount_ == 0 || peers_.otherPeers.empty()) return;
    base::Peer& peer = *peers_.otherPeers.back();
    if (peer.session().get() != session) return;
    if (peer.stream().openTime == 0) peer.mutableStream().openTime = GetTickMicroseconds();
    const bool slotFree = uploadPeers_.size() < uploadLimit_ && AllTracksReady();
    SendCommand(peer, kHello, 0, uploadSubStream_, Adapter(), slotFree);
    if (slotFree) peer.mutableStream().lastHello = peer.stream().openTime;
}

void Channel::onProtocolSessionClose(protocol::base::Session* session) {
    int32_t provided = -1;
    if (session != nullptr && !session->IsCdn()) {
        if (const std::shared_ptr<base::Peer> peer = FindOtherPeer(session)) {
            const int32_t s = peer->stream().subStream;
            if (s >= 0 && static_cast<uint32_t>(s) >= subStreamCount_) LogErrorDetect("onProtocolSessionClose");
            if (IsProvider(*peer)) provided = s;
            // A closed session takes no more uploads.
            uploadPeers_.remove(peer);
            peer->mutableStream().uploading = false;
        }
    }
    base::Channel::onProtocolSessionClose(session);
    if (provided >= 0) dropPeer(provided);
}

void Channel::RejectPeer(base::Peer& peer, uint32_t subStream) {
    kChannelPeerScheduleLog(kLogError, "Peer [%s] named substream %u, the stream has %u: dropped", NameOf(peer),
                            subStream, subStreamCount_);
    peer.mutableStream().available = false;
    peer.mutableStream().passed = false;
    peer.mutableStream().timeouts = kMaxTimeouts + 1;
    PostSchedule(true);
}

void Channel::onProtocolSessionStreamStatus(protocol::base::Session* session, const StreamStatusReport& report) {
    if (peers_.otherPeers.empty() || session == nullptr) return;
    const std::shared_ptr<base::Peer> peer = FindOtherPeer(session);
    if (!peer) return;
    peer->mutableStream().announcedUploadSubStream = uploadSubStream_;
    // A peer with our own upload sub-stream is never one of our providers.
    if (peer->stream().subStream == uploadSubStream_) return;
    switch (report.status) {
        case StreamStatusReport::kAvailable:
        case StreamStatusReport::kPending:
            if (report.subStream >= subStreamCount_) {
                RejectPeer(*peer, report.subStream);
                return;
            }
            OnStatusAvailable(peer, report.status == StreamStatusReport::kAvailable, report.subStream);
            return;
        case StreamStatusReport::kRequesting: OnStatusRequesting(peer); return;
        case StreamStatusReport::kGivenUp:
            if (peer->stream().subStream < 0) return;
            ++peer->mutableStream().streamRequests;
            kChannelPeerScheduleLog(kLogInfo, "Peer [%s] has given up the stream", NameOf(*peer));
            uploadPeers_.remove(peer);
            peer->mutableStream().uploading = false;
            return;
        case StreamStatusReport::kThumb:
            if (peer->stream().subStream >= 0) ++peer->mutableStream().thumbs;
            return;
        default: return;
    }
}

void Channel::OnStatusAvailable(const std::shared_ptr<base::Peer>& peer, bool available, uint32_t subStream) {
    const auto s = static_cast<int32_t>(subStream);
    peer->mutableStream().subStream = s;
    ++peer->mutableStream().statusReports;
    peer->mutableStream().available = available;
    if (!available) {
        kChannelPeerScheduleLog(kLogInfo, "Peer [%s] is pending", NameOf(*peer));
        if (IsProvider(*peer)) dropPeer(s);
        return;
    }
    kChannelPeerScheduleLog(kLogInfo, "Peer [%s] is avaiable", NameOf(*peer));
    if (s == uploadSubStream_ || subStreams_[subStream].provider) return;
    if (peer->stream().passed) {
        applyPeer(peer);
    } else if (detectors_.size() < maxDetectors_) {
        addPeerDetector(peer);
    }
}

void Channel::OnStatusRequesting(const std::shared_ptr<base::Peer>& peer) {
    if (peer->stream().subStream < 0 || IsUploadPeer(*peer)) return;
    ++peer->mutableStream().streamRequests;
    kChannelPeerScheduleLog(kLogInfo, "Peer [%s] is requesting stream", NameOf(*peer));
    if (uploadPeers_.size() >= uploadLimit_) {
        SendCommand(*peer, kHello, 0, uploadSubStream_, Adapter(), false);
        ++peer->mutableStream().hellosSent;
        return;
    }
    ++peer->mutableStream().uploadGrants;
    peer->mutableStream().uploading = true;
    uploadPeers_.push_back(peer);
    if (uploadPeers_.size() < uploadLimit_) return;
    kChannelPeerScheduleLog(kLogInfo, "Upload peers has reach limit: %d", static_cast<int>(uploadLimit_));
    // Peers told that a slot was free since the last such notice learn that
    // there is none now.
    const int64_t now = GetTickMicroseconds();
    for (const std::shared_ptr<base::Peer>& other : peers_.otherPeers) {
        if (other->stream().uploading || other->stream().lastHello <= lastLimitBroadcast_) continue;
        SendCommand(*other, kHello, 0, uploadSubStream_, Adapter(), false);
        other->mutableStream().lastHello = now;
        ++other->mutableStream().hellosSent;
    }
    lastLimitBroadcast_ = now;
}

void Channel::addPeerDetector(const std::shared_ptr<base::Peer>& peer) {
    const int32_t s = peer->stream().subStream;
    if (s < 0 || static_cast<uint32_t>(s) >= subStreams_.size()) return;
    if (peer->stream().passed) LogErrorDetect("addPeerDetector");
    subStreams_[s].detecting = true;
    auto detector = std::make_shared<PeerDetector>(*this);
    detectors_.push_back(detector);
    detector->Start(peer, playTime_);
}

bool Channel::applyPeer(const std::shared_ptr<base::Peer>& peer) {
    const int32_t s = peer->stream().subStream;
    if (s < 0 || static_cast<uint32_t>(s) >= subStreams_.size() || subStreams_[s].provider) {
        LogErrorDetect("applyPeer");
        return false;
    }
    StreamStatus& status = subStreams_[s];
    if (!SendCommand(*peer, kRequest, static_cast<uint32_t>(status.maxTimestamp), s, Adapter(), false))
        kChannelPeerScheduleLog(kLogError, "Peer [%s] could not request for substream %d", NameOf(*peer), s);
    peer->StartSpeedWindow();
    ++peer->mutableStream().commandsSent;
    kChannelPeerScheduleLog(kLogInfo, "Substream %d has applied a peer [%s]", s, NameOf(*peer));
    status.provider = peer;
    if (!peers_.stablePeers.empty()) {
        base::Peer& active = *peers_.stablePeers.front();
        SendCommand(active, kStop, 0, s, Adapter(), true);
        ++active.mutableStream().commandsSent;
    }
    return true;
}

// The sub-stream goes to another passed peer while it is not lagging much,
// else (or when no such peer takes it) back to the CDN.
void Channel::dropPeer(int32_t subStream) {
    if (subStream < 0 || static_cast<uint32_t>(subStream) >= subStreams_.size()) return;
    StreamStatus& status = subStreams_[subStream];
    if (!status.provider) {
        kChannelPeerScheduleLog(kLogError, "Substream %d have no peer", subStream);
        return;
    }
    const std::shared_ptr<base::Peer> provider = std::move(status.provider);
    status.provider.reset();
    SendCommand(*provider, kDetach, 0, subStream, Adapter(), false);
    provider->SampleSpeed(GetTickMicroseconds());
    ++provider->mutableStream().commandsSent;
    kChannelPeerScheduleLog(kLogInfo, "Substream %d has dropped a peer [%s]", subStream, NameOf(*provider));
    const auto from = static_cast<uint32_t>(status.maxTimestamp);
    if (status.missedStages < kToleratedMisses) {
        for (const std::shared_ptr<base::Peer>& peer : peers_.otherPeers) {
            if (peer == provider || peer->stream().subStream != subStream || !peer->stream().available ||
                !peer->stream().passed)
                continue;
            if (SendCommand(*peer, kRequest, from, subStream, Adapter(), false)) {
                peer->StartSpeedWindow();
                ++peer->mutableStream().commandsSent;
                kChannelPeerScheduleLog(kLogInfo, "Substream %d has switch to a peer [%s]", subStream, NameOf(*peer));
                return;
            }
            kChannelPeerScheduleLog(kLogError, "Peer [%s] could not request for substream %d", NameOf(*peer),
                                    subStream);
            break;
        }
    }
    if (peers_.stablePeers.empty()) return;
    base::Peer& active = *peers_.stablePeers.front();
    SendCommand(active, kRequest, from, subStream, Adapter(), true);
    ++active.mutableStream().commandsSent;
}

// A trial whose request never went out has no peer: it counts as timed out.
void Channel::JudgeDetectors(int64_t now, uint64_t playTime, bool& changed) {
    for (auto it = detectors_.begin(); it != detectors_.end();) {
        const std::shared_ptr<PeerDetector> detector = *it;
        const std::shared_ptr<base::Peer> peer = detector->peer();
        if (peer && peer->windowStartTime() + int64_t{dispatchDelay_} * kMicrosPerMilli > now) {
            ++it;
            continue;
        }
        it = detectors_.erase(it);
        changed = true;
        const int32_t s = detector->subStream();
        if (s >= 0 && static_cast<uint32_t>(s) < subStreams_.size()) subStreams_[s].detecting = false;
        if (!peer) continue;
        if (detector->mark() + stageLength_ < playTime) {
            kChannelPeerScheduleLog(kLogInfo, "An detected peer [%s] is timeout", NameOf(*peer));
            if (peer->stream().available) {
                ++peer->mutableStream().timeouts;
                peer->mutableStream().lastTimeout = now;
            }
            detector->stop();
            continue;
        }
        kChannelPeerScheduleLog(kLogInfo, "An detected peer [%s] is passed", NameOf(*peer));
        peer->mutableStream().passed = true;
        if (s >= 0 && static_cast<uint32_t>(s) < subStreams_.size() && !subStreams_[s].provider && applyPeer(peer)) {
            detector->Accept();
        } else {
            detector->stop();
        }
    }
}

void Channel::investigatePeers(uint64_t playTime, bool forced) {
    const int64_t now = GetTickMicroseconds();
    bool changed = false;
    JudgeDetectors(now, playTime, changed);
    bool laggingUnprovided = false;
    for (uint32_t i = 0; i < subStreams_.size(); ++i) {
        StreamStatus& status = subStreams_[i];
        if (status.maxTimestamp == 0 && !forced) continue;
        const uint32_t lag =
            status.maxTimestamp < playTime ? static_cast<uint32_t>((playTime - status.maxTimestamp) / stageLength_) : 0;
        if (status.provider) {
            if (lag > status.missedStages) {
                base::Peer& provider = *status.provider;
                ++provider.mutableStream().timeouts;
                provider.mutableStream().lastTimeout = now;
                provider.mutableStream().passed = false;
                dropPeer(static_cast<int32_t>(i));
            }
            status.missedStages = lag;
        } else if (lag != 0) {
            laggingUnprovided = true;
            changed = true;
        }
    }
    // A stream that keeps arriving counts as read.
    if (!forced) player_.lastPlayerRequestTime = now;
    if (laggingUnprovided && !peers_.stablePeers.empty()) {
        base::Peer& active = *peers_.stablePeers.front();
        ++active.mutableStream().timeouts;
        active.mutableStream().lastTimeout = now;
        rotateStablePeer();
    }
    if (changed) PostSchedule(false);
}

void Channel::RunSchedule(bool p2pTriggered) { Schedule(p2pTriggered); }

void Channel::Schedule(bool peersOnly) {
    if (!peers_.opened) return;
    const int64_t now = GetTickMicroseconds();
    if (OutputCount() > 0) open_.activeTime = now;
    ScheduleP2pPeers(now);
    if (peersOnly) return;
    WatchInvestigation(now);
    RunPeriodicPart(now);
    ArmRound();
}

void Channel::ScheduleP2pPeers(int64_t now) {
    size_t helloBudget = HelloBudget();
    size_t detectBudget = maxDetectors_ > detectors_.size() ? maxDetectors_ - detectors_.size() : 0;
    std::vector<std::shared_ptr<base::Peer>> candidates;
    base::Channel::PeerList& peers = peers_.otherPeers;
    for (auto it = peers.begin(); it != peers.end();) {
        const std::shared_ptr<base::Peer> peer = *it;
        base::Peer::StreamState& state = peer->mutableStream();
        if (state.timeouts > kMaxTimeouts) {
            // Out of the list before the close, so the close's event finds
            // nothing left to remove.
            it = peers.erase(it);
            if (IsProvider(*peer)) dropPeer(state.subStream);
            uploadPeers_.remove(peer);
            if (peer->session()) peer->session()->Close();
            continue;
        }
        ++it;
        const int32_t s = state.subStream;
        if (s < 0) continue;
        const bool known = static_cast<uint32_t>(s) < subStreams_.size() && s != uploadSubStream_;
        if (known && !IsProvider(*peer)) {
            StreamStatus& status = subStreams_[s];
            if (state.passed && peer->lastSpeedSampleTime() + int64_t{kPassValidity} * kMicrosPerMilli < now)
                state.passed = false;
            if (!status.detecting && state.available) {
                if (state.passed) {
                    if (!status.provider && status.missedStages < kMaxTimeouts) applyPeer(peer);
                } else if (detectBudget > 0 && (state.lastTimeout == 0 ||
                                                state.lastTimeout + int64_t{kRetryInterval} * kMicrosPerMilli < now)) {
                    if (status.provider) {
                        candidates.push_back(peer);
                    } else {
                        addPeerDetector(peer);
                        --detectBudget;
                    }
                }
            }
        }
        if (helloBudget > 0 && s != uploadSubStream_ && !state.uploading &&
            state.lastHello + (int64_t{kRetryInterval} + kHelloSlack) * kMicrosPerMilli < now) {
            SendCommand(*peer, kHello, 0, uploadSubStream_, Adapter(), true);
            state.lastHello = now;
            --helloBudget;
            ++state.hellosSent;
        }
    }
    for (auto it = candidates.begin(); detectBudget > 0 && it != candidates.end(); ++it, --detectBudget) {
        addPeerDetector(*it);
    }
}

// While frames keep coming the intake investigates; when they stop, this
// judges the sub-streams against a clock that no longer moves.
void Channel::WatchInvestigation(int64_t now) {
    if (now <= lastInvestigationCheck_ + 2 * int64_t{stageLength_} * kMicrosPerMilli) return;
    if (investigationClock_ > playTime_) {
        kChannelPeerScheduleLog(kLogWarning, "investation is driven by timeout at state %lld",
                                static_cast<long long>(investigationClock_));
        investigatePeers(investigationClock_, true);
    } else {
        investigationClock_ = playTime_ + stageLength_;
    }
    lastInvestigationCheck_ = now;
}

void Channel::RunPeriodicPart(int64_t now) {
    if (now - player_.fullScheduleTime < int64_t{dispatchDelay_} * kMicrosPerMilli) return;
    player_.fullScheduleTime = now;
    UpdateStateRates();
    base::Channel::PeerList& stable = peers_.stablePeers;
    if (!stable.empty()) {
        base::Peer& active = *stable.front();
        active.SampleSpeed(now);
        if (active.stream().lastTimeout + int64_t{kRetryInterval} * kMicrosPerMilli < now)
            active.mutableStream().timeouts = 0;
        base::Peer& last = *stable.back();
        if (last.stream().timeouts > kMaxTimeouts) {
            kChannelPeerScheduleLog(kLogInfo, "A stable peer [%s] has been removed for many timeouts! ", NameOf(last));
            SendCommand(last, kDetach, 0, 0, nullptr, false);
            ++last.mutableStream().commandsSent;
            stable.pop_back();
        }
    }
    // Before the stream is ready the readiness deadline decides; a refresh
    // would open the transports again and push that deadline back for good.
    if (inited_ && stable.empty() && lastCdnRefresh_ + kCdnRefreshInterval * kMicrosPerMilli < now) {
        kChannelPeerScheduleLog(kLogWarning, "Refresh CDN peers at %ld", static_cast<long>(now));
        if (debugLink_) {
            RequestMeta();
        } else {
            RequestGslbForPlayUrl();
        }
        lastCdnRefresh_ = now;
    }
    for (const StreamStatus& status : subStreams_) {
        if (status.provider) status.provider->SampleSpeed(now);
    }
    for (const std::shared_ptr<base::Peer>& peer : uploadPeers_) peer->setLastActiveTime(now);
    UpdateReadyMask();
}

void Channel::UpdateReadyMask() {
    readyMask_ = 0;
    const uint64_t margin = 3 * uint64_t{dispatchDelay_};
    for (size_t i = 0; i < queues_.size() && i < 31; ++i) {
        const auto& cache = queues_[i].uploadCache;
        if (!cache.empty() && cache.front().first + margin < playTime_) readyMask_ |= 1 << i;
    }
}

void Channel::ArmRound() {
    roundTimer_.ArmFor(*this, dispatchDelay_, [](Channel& self) { self.Schedule(false); });
}

}  // namespace logic::rtlstream
