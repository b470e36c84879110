// The play routes: "/play" and its stop, pause and resume, the in-memory
// text cache, local files and the seek of the application's entry point.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "engine/core/common/Base64.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/File.h"
#include "engine/core/common/Log.h"
#include "engine/core/common/StringUtil.h"
#include "engine/core/common/UrlEncoding.h"
#include "engine/core/entrance/ChannelNotify.h"
#include "engine/core/entrance/HlsServer.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/Enviroment.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"

namespace core::entrance {

using common::Log;
using supernode::HttpConnection;

namespace {

constexpr size_t kMaxLocalFileBytes = 52428800;  // 50 MiB

std::string ParamOr(const HttpConnection& connection, const char* name, const char* fallback) {
    const auto found = connection.params.find(name);
    return found == connection.params.end() ? fallback : found->second;
}

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Reads in small steps so a short file never costs the whole limit.
std::string ReadAtMost(std::istream& input, size_t limit) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit && input) {
        input.read(buffer, static_cast<std::streamsize>(std::min(sizeof(buffer), limit - bytes.size())));
        bytes.append(buffer, static_cast<size_t>(input.gcount()));
    }
    return bytes;
}

bool IsPlaylistOrMedia(const std::string& extension) {
    return extension == "m3u8" || extension == "ts" || extension == "mp4";
}

// Every segment line of a local playlist points back to "/play/locals/" so
// the player fetches the segments through this server.
std::string RewriteLocalPlaylist(const std::string& text, const std::string& directory) {
    std::string out;
    int counter = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        common::Trim(line);
        begin = end + 1;
        if (end == text.size() && line.empty()) break;
        if (!line.empty() && line[0] != '#' && !StartsWith(line, "http://") &&
            !StartsWith(line, "https://")) {
            const bool absolute = line[0] == '/' || line[0] == '\\';
            const std::string path = absolute ? line : directory + "/" + line;
            line = "/play/locals/" + std::to_string(++counter) +
                   ".ts?file=" + common::UrlEncode(path);
        }
        out += line + "\r\n";
    }
    return out;
}

// A live playlist moves with the broadcast: a player that reloads it gets
// the window around the current live time, not the one of the first reply.
const std::string& ReplyBody(logic::base::Channel& channel, bool reload) {
    if (!reload || channel.kind != logic::base::Channel::kKindLive || channel.metaResponseCode != 200) {
        return channel.metaResponseBody;
    }
    channel.PreparePlaylistReply();
    return channel.playlistReply.empty() ? channel.metaResponseBody : channel.playlistReply;
}

}  // namespace

bool HlsServer::ServePlay(HttpConnection* connection) {
    json::Value params;
    QueryToJson(*connection, params);
    const std::string url = GetPlayUrlParam(connection->params);
    manager_->CheckChannels();
    std::shared_ptr<logic::base::Channel> channel =
        manager_->Open(url, params, connection->headers, this, false);
    if (!channel) {
        char body[160];
        snprintf(body, sizeof(body), "403 - Channels overflow, multi(%s), now %d, max count %d",
                 manager_->defaultMultiMode ? "yes" : "no",
                 static_cast<int>(manager_->GetChannelCount()),
                 static_cast<int>(manager_->channelCapacity));
        connection->SendResponse(403, "Forbidden", "text/plain", body);
        return true;
    }
    if (channel->replied) {
        AnswerPlay(connection, *channel, true, false);
    } else {
        AddWaitingRecord(channel->id, -1, 0, 0, connection->shared_from_this());
    }
    channel->OnPlayerFlush(common::GetTickMicroseconds());
    return true;
}

void HlsServer::AnswerPlay(HttpConnection* connection, logic::base::Channel& channel,
                           bool refreshType, bool first) {
    if (channel.overloadProtectEnabled && channel.overloadProtectValue == 1) {
        connection->SendResponse(200, "OK", "application/json", channel.overloadErrorText);
        Log::Instance()->Info(
            "core::entrance::HlsServer(%d)::overLoad protect mode completed for channel(%s)",
            __LINE__, channel.id.c_str());
        return;
    }
    if (channel.metaResponseCode == 302) {
        connection->SendRedirect(302, channel.metaResponseDetails, channel.metaResponseType,
                                 channel.metaResponseBody);
        return;
    }
    if (refreshType) channel.UpdateResponseType();
    const std::string& body = ReplyBody(channel, refreshType);
    connection->SendResponse(channel.metaResponseCode, channel.metaResponseDetails,
                             channel.metaResponseType, body);
    if (channel.kind != logic::base::Channel::kKindVod &&
        channel.kind != logic::base::Channel::kKindLive) {
        return;
    }
    const char* format = first ? "core::entrance::HlsServer(%d)::channel(%s), first play list(%s)"
                               : "core::entrance::HlsServer(%d)::channel(%s), play list(%s)";
    Log::Instance()->Info(format, __LINE__, channel.id.c_str(), channel.playUrlKey.c_str());
    Log::Instance()->Trace(format, __LINE__, channel.id.c_str(), body.c_str());
}

namespace {

bool AnswerChannelOperation(HttpConnection* connection, bool done, const char* verb,
                            const char* okBody, const char* failBody, const std::string& url) {
    const char* body = done ? okBody : failBody;
    if (done) {
        connection->SendResponse(200, "OK", "text/plain", body);
    } else {
        connection->SendResponse(404, "Not Found", "text/plain", body);
    }
    Log::Instance()->Info("core::entrance::HlsServer(%d)::Request %s channel(%s), result(%s)",
                          __LINE__, verb, url.c_str(), body);
    return true;
}

}  // namespace

bool HlsServer::ServePlayStop(HttpConnection* connection) {
    const std::string url = GetPlayUrlParam(connection->params);
    const bool done = manager_->Close(url);
    if (done) SweepWaitingList();
    return AnswerChannelOperation(connection, done, "stop", "Stop OK",
                                  "404 - Channel Close Failed", url);
}

bool HlsServer::ServePlayPause(HttpConnection* connection) {
    const std::string url = GetPlayUrlParam(connection->params);
    const bool done = manager_->Pause(url);
    if (done) SweepWaitingList();
    return AnswerChannelOperation(connection, done, "pause", "Pause OK",
                                  "404 - Channel Pause Failed", url);
}

bool HlsServer::ServePlayResume(HttpConnection* connection) {
    const std::string url = GetPlayUrlParam(connection->params);
    const bool done = manager_->Resume(url);
    if (done) SweepWaitingList();
    return AnswerChannelOperation(connection, done, "resume", "Resume OK",
                                  "404 - Channel Resume Failed", url);
}

bool HlsServer::ServePlayFile(HttpConnection*) {
    // Taken and left unanswered; the connection's idle handling ends it.
    return true;
}

bool HlsServer::ServePlayCache(HttpConnection* connection) {
    std::string text;
    if (environment_.GetKeyData(ParamOr(*connection, "key", ""), text)) {
        connection->SendResponse(200, "OK", ParamOr(*connection, "mime", "text/plain"), text);
    } else {
        connection->SendResponse(404, "Not Found", "text/plain", "Cache Not Found");
    }
    return true;
}

bool HlsServer::ServePlayLocal(HttpConnection* connection) {
    const std::string& path = connection->path;
    const size_t dot = path.rfind('.');
    const std::string pathExtension = dot == std::string::npos ? "" : path.substr(dot + 1);
    const std::string file = ParamOr(*connection, "file", "");
    const std::string mime = ParamOr(*connection, "mime", "");
    const std::string extension = common::File::GetExtension(file);
    int32_t code = 200;
    std::string details = "OK";
    std::string type = "text/plain";
    std::string body;
    if (file.empty()) {
        code = 404;
        details = "File Path Empty";
    } else if (!IsPlaylistOrMedia(extension)) {
        code = 403;
        details = "File Extension Not Allow";
    } else if (!common::File::Exists(file)) {
        code = 404;
        details = "File Not Found";
    } else {
        std::ifstream input(file, std::ios::binary);
        if (!input) {
            const int error = errno;
            char text[256];
            snprintf(text, sizeof(text), "Open File Failed(%d,%s)", error, std::strerror(error));
            code = 500;
            details = text;
        } else {
            body = ReadAtMost(input, kMaxLocalFileBytes);
            if (pathExtension == "m3u8") {
                type = "application/x-mpegURL";
                body = RewriteLocalPlaylist(body, common::File::GetDirectory(file));
            } else {
                type = "application/octet-stream";
            }
            if (!mime.empty()) type = mime;
        }
    }
    connection->SendResponse(code, details, type, body);
    Log::Instance()->Info(
        "core::entrance::HlsServer(%d)::Local request url(%s), file(%s), ext(%s), response(%d, %s, %s, data %d byte(s)",
        __LINE__, path.c_str(), file.c_str(), extension.c_str(), code, details.c_str(), type.c_str(),
        static_cast<int>(body.size()));
    return true;
}

bool HlsServer::SeekChannel(const std::string& playUrl, double seconds) {
    std::string url = playUrl;
    std::string enc;
    UnwrapLocalUrl(url, enc);
    std::shared_ptr<logic::base::Channel> channel = manager_->FindChannelByUrl(url);
    if (!channel) channel = manager_->FindChannelByUrl(common::Base64Decode(url));
    if (!channel) {
        Log::Instance()->Info(
            "core::entrance::HlsServer(%d)::Set channel seek position but url not found(%s)",
            __LINE__, url.c_str());
        return false;
    }
    const int64_t milliseconds = static_cast<int64_t>(seconds * 1000);
    Log::Instance()->Info(
        "core::supernode::HlsServer(%d)::Seek player position to (%ld ms) by api, channel(%s)",
        __LINE__, static_cast<long>(milliseconds), channel->id.c_str());
    channel->Activate(true);
    channel->Seek(milliseconds);
    return true;
}

}  // namespace core::entrance
