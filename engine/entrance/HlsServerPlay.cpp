// The play routes: "/play" and its stop, pause and resume, the in-memory
// text cache, local files and the seek of the application's entry point.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/core/common/Base64.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/File.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/ChannelNotify.h"
#include "engine/entrance/HlsServer.h"
#include "engine/entrance/LocalFileResponse.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/download/HttpManager.h"

namespace core::entrance {

using namespace core::common::log_names;
using supernode::HttpConnection;

namespace {

constexpr LogScope kHlsServerPlayLog{"core::entrance::HlsServer"};
// One line still names the class by the folder it grew up in.
constexpr LogScope kHlsServerPlaySupernodeLog{"core::supernode::HlsServer"};

// The protection value of the request being answered: the channel keeps
// the last request's, and a waiting request need not be the last.
int32_t OverloadValueOf(const HttpConnection& connection, const logic::base::Channel::Params& params) {
    const auto found = connection.GetRequest().params.find("overLoadProtect");
    if (found == connection.GetRequest().params.end()) return params.overloadProtectEnabled ? 2 : 0;
    return json::Value(found->second).asInt();
}

// A live playlist moves with the broadcast: a player that reloads it gets
// the window around the current live time, not the one of the first reply.
const std::string& ReplyBody(logic::base::Channel& channel, bool reload) {
    // The returned string belongs to the channel, so the caller must finish with it before the
    // channel changes its reply or goes away.
    const logic::base::Channel::Reply& reply = channel.GetReply();
    if (!reload || channel.kind != logic::base::Channel::kKindLive || reply.metaResponseCode != 200) {
        return reply.metaResponseBody;
    }
    channel.PreparePlaylistReply();
    // An empty rebuilt playlist falls back to the stored body, so a reload never turns a good 200
    // into an empty answer while the stored body has text.
    return reply.playlistReply.empty() ? reply.metaResponseBody : reply.playlistReply;
}

}  // namespace

// Opens or finds the channel through the manager, then either answers from its stored reply or
// parks the connection until there is one. It returns true in each case, because even a refused or
// parked request has been taken.
bool HlsServer::ServePlay(HttpConnection* connection) {
    json::Value params;
    QueryToJson(*connection, params);
    const std::string url = PlayUrlOf(*connection);
    manager_->CheckChannels();
    std::shared_ptr<logic::base::Channel> channel =
        manager_->Open(url, params, connection->GetRequest().headers, this, false);
    // Requests parked on a channel the open just closed (one channel at a
    // time) get their answer now, not at the next housekeeping sweep.
    SweepWaitingList();
    // No channel means no reply to wait for, so the request is answered here and the steps below,
    // which use the channel, are skipped.
    if (!channel) {
        AnswerNoChannel(connection);
        return true;
    }
    // Playback comes first: running downloads wait for the channel to close.
    downloads_->PauseRunning();
    // A channel that has replied before is being reloaded, hence refreshType true and first false:
    // the type is updated and a live playlist is rebuilt around the current time.
    if (channel->GetReply().replied) {
        AnswerPlay(connection, *channel, true, false);
    } else {
        // shared_from_this hands the record shared ownership of the connection, which requires
        // that a shared_ptr already owns it; a raw pointer would not keep it alive while it waits.
        AddWaitingRecord(channel->id, -1, 0, 0, connection->shared_from_this());
    }
    // Told to the channel for answered and parked requests alike, after the reply or the record
    // has been dealt with.
    channel->OnPlayerFlush(common::GetTickMicroseconds());
    return true;
}

// Puts the limits into the body so that a refused player's log explains itself, for example "403 -
// Channels overflow, multi(no), now 3, max count 3".
void HlsServer::AnswerNoChannel(HttpConnection* connection) {
    char body[160];
    // snprintf cuts the text at the buffer's size and still terminates it, so the counts cannot
    // overrun body.
    snprintf(body, sizeof(body), "403 - Channels overflow, multi(%s), now %d, max count %d",
             manager_->defaultMultiMode ? "yes" : "no", static_cast<int>(manager_->GetChannelCount()),
             static_cast<int>(manager_->channelCapacity));
    connection->SendResponse(403, "Forbidden", "text/plain", body);
}

// The order of the cases matters: the overload text replaces any reply, a redirect goes out
// unchanged, and only then are the type and the playlist refreshed. Each early return keeps the
// connection from being answered twice.
void HlsServer::AnswerPlay(HttpConnection* connection, logic::base::Channel& channel, bool refreshType, bool first) {
    const logic::base::Channel::Params& params = channel.GetParams();
    const logic::base::Channel::Reply& reply = channel.GetReply();
    // Both the channel's setting and this request's own value must agree; a request with
    // "overLoadProtect=1" gets the normal reply when the channel has the mode off.
    if (params.overloadProtectEnabled && OverloadValueOf(*connection, params) == 1) {
        connection->SendResponse(200, "OK", "application/json", reply.overloadErrorText);
        kHlsServerPlayLog(kLogInfo, "overLoad protect mode completed for channel(%s)", channel.id.c_str());
        return;
    }
    // A redirect's target is in the reply as stored, so neither the type update nor the playlist
    // rebuild applies to it.
    if (reply.metaResponseCode == 302) {
        connection->SendRedirect(302, reply.metaResponseDetails, reply.metaResponseType, reply.metaResponseBody);
        return;
    }
    // Must come before metaResponseType is read for the response below, or the player would get
    // the type of the earlier reply.
    if (refreshType) channel.UpdateResponseType();
    const std::string& body = ReplyBody(channel, refreshType);
    connection->SendResponse(reply.metaResponseCode, reply.metaResponseDetails, reply.metaResponseType, body);
    // Only video on demand and live channels are logged as playlists; for other kinds the body
    // need not be text fit for a log.
    if (channel.kind != logic::base::Channel::kKindVod && channel.kind != logic::base::Channel::kKindLive) {
        return;
    }
    // Both formats take the same two strings, so one variable serves both calls: the info line
    // gets the short playlist key, the trace line the whole body.
    const char* format = first ? "channel(%s), first play list(%s)" : "channel(%s), play list(%s)";
    kHlsServerPlayLog(kLogInfo, format, channel.id.c_str(), channel.playUrlKey.c_str());
    kHlsServerPlayLog(kLogTrace, format, channel.id.c_str(), body.c_str());
}

namespace {

// Shared end of stop, pause and resume: done picks between 200 and 404, and the same body goes to
// the client and the log. The result is true even for a 404, since the request has been answered.
bool AnswerChannelOperation(HttpConnection* connection, bool done, const char* verb, const char* okBody,
                            const char* failBody, const std::string& url) {
    const char* body = done ? okBody : failBody;
    if (done) {
        connection->SendResponse(200, "OK", "text/plain", body);
    } else {
        connection->SendResponse(404, "Not Found", "text/plain", body);
    }
    kHlsServerPlayLog(kLogInfo, "Request %s channel(%s), result(%s)", verb, url.c_str(), body);
    return true;
}

}  // namespace

// Closes by URL rather than by channel id, so the player must send the same "url" and "enc" it
// opened with, or at least ones that decode to the same address.
bool HlsServer::ServePlayStop(HttpConnection* connection) {
    const std::string url = PlayUrlOf(*connection);
    const bool done = manager_->Close(url);
    // Requests parked on the closed channel are looked at now, before the caller gets its own
    // answer; a failed close changed nothing, so there is nothing to sweep.
    if (done) SweepWaitingList();
    return AnswerChannelOperation(connection, done, "stop", "Stop OK", "404 - Channel Close Failed", url);
}

bool HlsServer::ServePlayPause(HttpConnection* connection) {
    const std::string url = PlayUrlOf(*connection);
    const bool done = manager_->Pause(url);
    // A pause can alter what parked requests are waiting for, so they are swept at once, as after
    // a stop.
    if (done) SweepWaitingList();
    return AnswerChannelOperation(connection, done, "pause", "Pause OK", "404 - Channel Pause Failed", url);
}

bool HlsServer::ServePlayResume(HttpConnection* connection) {
    const std::string url = PlayUrlOf(*connection);
    const bool done = manager_->Resume(url);
    if (done) SweepWaitingList();
    return AnswerChannelOperation(connection, done, "resume", "Resume OK", "404 - Channel Resume Failed", url);
}

bool HlsServer::ServePlayFile(HttpConnection*) {
    // Taken and left unanswered; the connection's idle handling ends it.
    return true;
}

bool HlsServer::ServePlayCache(HttpConnection* connection) {
    std::string text;
    // The text is found by the "key" parameter alone. The path is not consulted, so
    // "/play/caches/name.m3u8?key=k" and "/play/cache?key=k" give the same text.
    if (environment_.GetKeyData(connection->Param("key", ""), text)) {
        connection->SendResponse(200, "OK", connection->Param("mime", "text/plain"), std::move(text));
    } else {
        connection->SendResponse(404, "Not Found", "text/plain", "Cache Not Found");
    }
    return true;
}

bool HlsServer::ServePlayLocal(HttpConnection* connection) {
    // The guard is built from a copy of the folder list, so it is compared on each request and
    // rebuilt only after the list has changed; a stale guard would go on applying the old folders.
    if (localFileGuard_.folders() != localFileFolders) localFileGuard_ = common::FolderGuard(localFileFolders);
    LocalFileResponse::Serve(*connection, ioService_, localFileGuard_);
    return true;
}

// Entry point for the application, not a route. It accepts the address the player was given as
// well as the original one, and only looks for an open channel: when none matches it returns false
// and opens nothing.
bool HlsServer::SeekChannel(const std::string& playUrl, double seconds) {
    std::string url = playUrl;
    std::string enc;
    UnwrapLocalUrl(url, enc);
    std::shared_ptr<logic::base::Channel> channel = manager_->FindChannelByUrl(url);
    // The caller may pass the URL still in Base64, so the decoded form is tried once the text as
    // given has found nothing.
    if (!channel) channel = manager_->FindChannelByUrl(common::Base64Decode(url));
    if (!channel) {
        kHlsServerPlayLog(kLogInfo, "Set channel seek position but url not found(%s)", url.c_str());
        return false;
    }
    // The cast drops fractions of a millisecond: 12.5 seconds become 12500, and 1.2345 seconds
    // become 1234.
    const int64_t milliseconds = static_cast<int64_t>(seconds * 1000);
    kHlsServerPlaySupernodeLog(kLogInfo, "Seek player position to (%ld ms) by api, channel(%s)",
                               static_cast<long>(milliseconds), channel->id.c_str());
    // The channel is activated before it is told the new position.
    channel->Activate(true);
    channel->Seek(milliseconds);
    return true;
}

}  // namespace core::entrance
