#include "engine/protocol/cdn/RtlSession.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/StreamCommand.h"
#include "engine/protocol/cdn/RTMPSource.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace protocol::cdn {
namespace {

using namespace core::common;

constexpr LogScope kRtlSessionLog("protocol::cdn::RtlSession");

enum CommandType : uint32_t { kStart = 1, kSwitchMedia = 2, kPause = 3, kRelease = 4 };

}  // namespace

RtlSession::RtlSession(base::Manager* manager, const std::string& url)
    : base::Session(manager, url),
      url_(url.empty() ? manager->pool->GetMeta().GetOrigin().metaUrl : url),
      watchdog_(manager->ioService),
      primary_(url.empty()) {}

RtlSession::~RtlSession() { Close(); }

bool RtlSession::Open() {
    if (!base::Session::Open()) return false;
    kRtlSessionLog(kLogInfo, "%s Session open for url %s", primary_ ? "Primary" : "General", url_.c_str());
    foundation::post(manager->ioService,
                     [self = shared_from_this()] { self->manager->listener->onProtocolSessionOpen(self.get()); });
    return true;
}

bool RtlSession::Close() {
    if (opened && source_) {
        kRtlSessionLog(kLogInfo, "Session closed");
        source_->SetMedia(nullptr);
        watchdog_.Cancel();
    }
    return base::Session::Close();
}

bool RtlSession::SendMessage(const base::Message&) {
    kRtlSessionLog(kLogError, "Unexpected send is called");
    return false;
}

bool RtlSession::StartSource(const base::StreamCommand& command) {
    if (command.type != kStart) {
        kRtlSessionLog(kLogError, "Unexpected send is called");
        return false;
    }
    if (command.media == nullptr) {
        kRtlSessionLog(kLogError, "Invalid output in request");
        return false;
    }
    source_ = std::make_shared<RTMPSource>(manager->ioService);
    if (!source_->Init(command.media, url_)) {
        source_.reset();
        return false;
    }
    ScheduleTimer(kWatchdogTimerId, watchdog_, watchdogPeriod);
    return true;
}

bool RtlSession::SendStreamCommand(const base::StreamCommand& command) {
    if (!source_) return StartSource(command);
    switch (command.type) {
        case kStart:
            if (command.media == nullptr) {
                kRtlSessionLog(kLogError, "Invalid output in request");
                return false;
            }
            if (command.flag != 0) {
                source_->UpdateSubstreamMask(command.substream, false);
            } else {
                source_->Pause(false);
            }
            return true;
        case kSwitchMedia: source_->SetMedia(command.media); return true;
        case kPause:
            if (command.flag != 0) {
                source_->UpdateSubstreamMask(command.substream, true);
            } else {
                source_->Pause(true);
            }
            return true;
        case kRelease: source_->SetMedia(nullptr); return true;
        default: return true;
    }
}

// A source still resolving its host has no socket yet but has not failed;
// only a source whose socket is closed after that has ended.
void RtlSession::OnTimer(int32_t, base::Timer*, int error) {
    if (!opened) return;
    if (!source_ || source_->IsResolving() || source_->IsConnected()) {
        ScheduleTimer(kWatchdogTimerId, watchdog_, watchdogPeriod);
        return;
    }
    manager->listener->onProtocolSessionClose(this);
}

}  // namespace protocol::cdn
