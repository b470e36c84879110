#include "engine/entrance/RTSPServerFilter.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/NumberParse.h"
#include "engine/core/common/StringSplit.h"
#include "engine/core/json/Value.h"
#include "engine/core/rtl/RTPPortResourcePool.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/entrance/ChannelNotify.h"
#include "engine/entrance/HlsServer.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/rtlstream/FLVHttpOut.h"
#include "engine/logic/rtlstream/TSHttpOut.h"
#include "engine/logic/stream/RTPOut.h"

namespace core::entrance {

using namespace core::common::log_names;
using logic::base::Channel;
using logic::stream::RTPOut;
using supernode::HttpConnection;

namespace {

constexpr LogScope kRTSPServerFilterLog{"core::entrance::RTSPServer"};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

using Headers = std::map<std::string, std::string>;

// 64 bits from the system's random source as 16 hex digits: a session id
// another client cannot guess.
std::string NewSessionId() {
    uint64_t value = 0;
    if (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
        std::random_device device;
        value = (static_cast<uint64_t>(device()) << 32) | device();
    }
    char text[17];
    snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The IP address of "address:port"; empty when there is none.
std::string AddressOf(const std::string& endpoint) {
    const size_t colon = endpoint.rfind(':');
    if (colon == std::string::npos || colon == 0) return std::string();
    const std::string address = endpoint.substr(0, colon);
    return address == "0.0.0.0" ? std::string() : address;
}

// The client's IP address; loopback when it cannot be read.
std::string ClientOf(const HttpConnection& connection) {
    const std::string address = AddressOf(connection.ClientAddress());
    return address.empty() ? "127.0.0.1" : address;
}

logic::base::Media* MediaOf(RTPOut& output) { return &output; }

// Credentials stay out of the log.
bool IsSecretHeader(const std::string& name) {
    return name == "authorization" || name == "proxy-authorization" || name == "cookie";
}

}  // namespace

RTSPServerFilter::RTSPServerFilter(HlsServer& server, std::list<std::shared_ptr<ChannelNotify>>& waiting,
                                   boost::asio::io_context& ioService)
    : server_(server), waiting_(waiting), ioService_(ioService) {
    if (rtl::RTPPortResourcePool::Instance() == nullptr) rtl::RTPPortResourcePool::Create();
}

// Channels outlive the filter when something else still holds them: none
// may keep an output that goes with the session table.
RTSPServerFilter::~RTSPServerFilter() {
    for (auto& [id, session] : sessions_) EndSession(id, session, false);
}

void RTSPServerFilter::LogRequestDetail(const HttpConnection& connection) {
    std::string headers;
    for (const auto& [name, value] : connection.GetRequest().headers) {
        headers += "[" + name + ":" + (IsSecretHeader(name) ? std::string("***") : value) + "] ";
    }
    kRTSPServerFilterLog(kLogInfo, "Http Request detail: %s %s %s\n%s", connection.GetRequest().protocol.c_str(),
                         connection.GetRequest().method.c_str(), connection.GetRequest().url.c_str(), headers.c_str());
}

std::shared_ptr<Channel> RTSPServerFilter::OpenChannel(HttpConnection* connection) {
    json::Value params;
    HlsServer::QueryToJson(*connection, params);
    const std::string url = server_.PlayUrlOf(*connection);
    logic::base::Manager& manager = server_.GetManager();
    std::shared_ptr<Channel> channel = manager.Open(url, params, connection->GetRequest().headers, &server_, false);
    if (channel) return channel;
    char body[128];
    snprintf(body, sizeof(body), "403 - Channels overflow, now %d, max count %d",
             static_cast<int>(manager.GetChannelCount()), static_cast<int>(manager.channelCapacity));
    connection->SendResponse(403, "Forbidden", "text/plain", body);
    return nullptr;
}

bool RTSPServerFilter::HandleStreamRequest(HttpConnection* connection) {
    LogRequestDetail(*connection);
    const std::shared_ptr<Channel> channel = OpenChannel(connection);
    if (!channel) return true;
    std::shared_ptr<HttpConnection> client = connection->shared_from_this();
    if (Contains(connection->GetRequest().protocol, "HTTP")) {
        logic::rtlstream::HttpPDOut* out = nullptr;
        logic::base::Media* media = nullptr;
        if (Contains(connection->GetRequest().path, ".ts")) {
            auto* ts = new logic::rtlstream::TSHttpOut();
            out = ts;
            media = ts;
        } else if (Contains(connection->GetRequest().path, ".flv")) {
            auto* flv = new logic::rtlstream::FLVHttpOut();
            out = flv;
            media = flv;
        } else {
            kRTSPServerFilterLog(kLogError, "Channel could not support specified media type: %s",
                                 connection->GetRequest().path.c_str());
            connection->SendResponse(404, "Not Found", "text/plain", std::string());
            return true;
        }
        // The output outlives its channel when the channel closes first; its
        // removal then reaches nothing.
        std::weak_ptr<Channel> weak = channel;
        out->Attach(
            [weak, media] {
                if (std::shared_ptr<Channel> alive = weak.lock()) alive->AttachStreamOutput(media, true);
            },
            client);
        channel->AttachStreamOutput(media, false);
    }
    server_.AddWaitingRecord(channel->id, -1, 0, 0, client);
    return true;
}

bool RTSPServerFilter::OnChannelDataComplete(Channel& channel) {
    if (channel.kind != Channel::kKindStream) return false;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        ChannelNotify& record = **it;
        if (record.channelId() != channel.id) {
            ++it;
            continue;
        }
        // A progressive answer carries the stream itself.
        const Channel::Reply& reply = channel.GetReply();
        if (reply.metaResponseCode == 200 && Contains(record.connection()->GetRequest().protocol, "HTTP")) {
            ++it;
            continue;
        }
        AnswerWaitingRecord(record, channel);
        it = waiting_.erase(it);
    }
    return true;
}

void RTSPServerFilter::AnswerWaitingRecord(ChannelNotify& record, const Channel& channel) {
    const Channel::Reply& reply = channel.GetReply();
    HttpConnection& connection = *record.connection();
    if (reply.metaResponseCode == 302) {
        connection.SendRedirect(302, reply.metaResponseDetails, reply.metaResponseType, reply.metaResponseBody);
        return;
    }
    HttpConnection::HeaderMap headers;
    if (Contains(connection.GetRequest().protocol, "RTSP")) {
        if (connection.GetRequest().method != "DESCRIBE") {
            kRTSPServerFilterLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onChannelDataComplete", __LINE__);
        }
        const auto cseq = connection.GetRequest().headers.find("cseq");
        if (cseq != connection.GetRequest().headers.end()) {
            headers["CSeq"] = cseq->second;
        } else {
            headers["cseq"] = "1";
        }
        headers["Content-Base"] = connection.GetRequest().path + "/";
    }
    connection.SendResponseWithHeaders(reply.metaResponseCode, reply.metaResponseDetails, reply.metaResponseType,
                                       reply.metaResponseBody, headers);
}

bool RTSPServerFilter::HandleRtspRequest(HttpConnection* connection) {
    LogRequestDetail(*connection);
    const auto cseq = connection->GetRequest().headers.find("cseq");
    if (cseq == connection->GetRequest().headers.end()) {
        connection->SendResponseWithHeaders(400, "Bad Request", "", std::string(), {{"cseq", "1"}});
        return true;
    }
    Headers headers{{"CSeq", cseq->second}};
    connection->SetKeepAlive(true, kMaxRtspRequests);
    // Any request naming the connection's own session keeps it, as players'
    // keep-alive OPTIONS or GET_PARAMETER do.
    if (const auto own = FindOwnSession(connection); own != sessions_.end()) own->second.output->KeepAlive();
    const std::string& method = connection->GetRequest().method;
    if (method == "OPTIONS") {
        headers["Public"] = kPublicMethods;
        connection->SendResponseWithHeaders(200, "OK", "", std::string(), headers);
    } else if (method == "DESCRIBE") {
        HandleDescribe(connection, headers);
    } else if (method == "SETUP") {
        if (!HandleSetup(connection, headers)) connection->SendResponseWithHeaders(400, "Bad Request", "", "", headers);
    } else {
        HandleSessionRequest(connection, headers);
    }
    return true;
}

void RTSPServerFilter::HandleDescribe(HttpConnection* connection, Headers& headers) {
    const std::shared_ptr<Channel> channel = OpenChannel(connection);
    if (!channel) return;
    headers["Content-Base"] = connection->GetRequest().path + "/";
    const Channel::Reply& reply = channel->GetReply();
    if (reply.replied) {
        connection->SendResponseWithHeaders(reply.metaResponseCode, reply.metaResponseDetails, reply.metaResponseType,
                                            reply.metaResponseBody, headers);
        return;
    }
    server_.AddWaitingRecord(channel->id, -1, 0, 0, connection->shared_from_this());
}

RTSPServerFilter::SessionTable::iterator RTSPServerFilter::FindOwnSession(HttpConnection* connection) {
    const auto header = connection->GetRequest().headers.find("session");
    if (header == connection->GetRequest().headers.end()) return sessions_.end();
    const auto found = sessions_.find(header->second);
    // Another client's session is not found, whatever its id.
    if (found == sessions_.end() || found->second.owner.lock().get() != connection) return sessions_.end();
    return found;
}

void RTSPServerFilter::HandleSessionRequest(HttpConnection* connection, Headers& headers) {
    const auto found = FindOwnSession(connection);
    if (found == sessions_.end()) {
        const auto header = connection->GetRequest().headers.find("session");
        kRTSPServerFilterLog(kLogInfo, "%s request non-exist session: %s", connection->GetRequest().method.c_str(),
                             header == connection->GetRequest().headers.end() ? "" : header->second.c_str());
        connection->SendResponseWithHeaders(454, "Session Not Found", "", std::string(), headers);
        return;
    }
    const int32_t index = ParseControlUrl(connection->GetRequest().path).second;
    RTPOut& output = *found->second.output;
    const bool play = connection->GetRequest().method == "PLAY";
    if (play || connection->GetRequest().method == "TEARDOWN") {
        if (const int refusal = RefusalFor(output, index)) {
            kRTSPServerFilterLog(kLogInfo, "%s of stream %d that session %s %s",
                                 connection->GetRequest().method.c_str(), index, found->first.c_str(),
                                 refusal == 404 ? "does not have" : "has not set up");
            connection->SendResponseWithHeaders(
                refusal, refusal == 404 ? "Not Found" : "Method Not Valid in This State", "", std::string(), headers);
            return;
        }
    }
    if (play) {
        found->second.played = true;
        output.Play(index);
        headers["RTP-Info"] = output.BuildRtpInfo(index);
        connection->SendResponseWithHeaders(200, "OK", "", std::string(), headers);
    } else if (connection->GetRequest().method == "TEARDOWN") {
        EndSession(found->first, found->second, false);
        sessions_.erase(found);
        connection->SendResponseWithHeaders(200, "OK", "", std::string(), headers);
    } else {
        kRTSPServerFilterLog(kLogInfo, "Request method (%s) not support now", connection->GetRequest().method.c_str());
        headers["Allow"] = kSessionMethods;
        connection->SendResponseWithHeaders(405, "Method Not Allowed", "", std::string(), headers);
    }
}

std::pair<std::string, int32_t> RTSPServerFilter::ParseControlUrl(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), kAggregateIndex};
    const std::string last = path.substr(slash + 1);
    const size_t underscore = last.find('_');
    if (underscore == std::string::npos) return {last, kAggregateIndex};
    const std::string digits = last.substr(underscore + 1);
    const bool number =
        !digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string::npos;
    return {last.substr(0, underscore), number ? common::ToInt(digits, kInvalidIndex) : kInvalidIndex};
}

int RTSPServerFilter::RefusalFor(const RTPOut& output, int32_t index) {
    const auto& streams = output.Streams();
    if (index == kAggregateIndex) {
        const bool any =
            std::any_of(streams.begin(), streams.end(), [](const auto& stream) { return stream.IsSetUp(); });
        return any ? 0 : 455;
    }
    if (index < 0 || static_cast<size_t>(index) >= streams.size()) return 404;
    return streams[static_cast<size_t>(index)].IsSetUp() ? 0 : 455;
}

bool RTSPServerFilter::MayOpenSession(HttpConnection* connection, Headers& headers) {
    const std::string client = ClientOf(*connection);
    size_t own = 0;
    size_t ofClient = 0;
    for (const auto& [id, session] : sessions_) {
        own += session.owner.lock().get() == connection ? 1 : 0;
        ofClient += session.client == client ? 1 : 0;
    }
    const char* full = nullptr;
    size_t count = 0;
    if (own >= kMaxSessionsPerConnection) {
        full = "on this connection";
        count = own;
    } else if (ofClient >= kMaxSessionsPerClient) {
        full = "of this client";
        count = ofClient;
    } else if (sessions_.size() >= kMaxSessions) {
        full = "in all";
        count = sessions_.size();
    }
    if (full == nullptr) return true;
    kRTSPServerFilterLog(kLogWarning, "SETUP from %s refused: %zu sessions %s, the most kept",
                         connection->ClientAddress().c_str(), count, full);
    connection->SendResponseWithHeaders(453, "Not Enough Bandwidth", "", std::string(), headers);
    return false;
}

bool RTSPServerFilter::HandleSetup(HttpConnection* connection, Headers& headers) {
    const auto [channelId, index] = ParseControlUrl(connection->GetRequest().path);
    const char* url = connection->GetRequest().path.c_str();
    if (channelId.empty()) {
        kRTSPServerFilterLog(kLogError, "No channe id found in url: %s", url);
        return false;
    }
    if (index < 0) {
        kRTSPServerFilterLog(kLogError, "No stream id found in url: %s", url);
        return false;
    }
    const std::shared_ptr<Channel> channel = server_.GetManager().FindChannelById(channelId);
    if (!channel) {
        kRTSPServerFilterLog(kLogError, "Could not find channel by id %s", channelId.c_str());
        return false;
    }
    const auto transportHeader = connection->GetRequest().headers.find("transport");
    if (transportHeader == connection->GetRequest().headers.end()) {
        kRTSPServerFilterLog(kLogError, "No transport entry found in connection header");
        return false;
    }
    const std::string& transport = transportHeader->second;
    Headers entries;
    common::ParseKeyValues(transport, entries, ";", "=");
    bool rtp = false;
    for (const auto& entry : entries) rtp = rtp || entry.first.compare(0, 3, "RTP") == 0;
    const auto clientPort = entries.find("client_port");
    if (!rtp || entries.count("unicast") == 0 || clientPort == entries.end()) {
        kRTSPServerFilterLog(kLogError, "Not supported transport entry: %s", transport.c_str());
        connection->SendResponseWithHeaders(461, "Unsupported Transport", "", std::string(), headers);
        return true;
    }
    std::vector<std::string> ports;
    if (common::SplitString(clientPort->second, ports, '-') < 2) {
        kRTSPServerFilterLog(kLogError, "Not supported clientport format: %s", clientPort->second.c_str());
        return false;
    }
    const uint32_t rtpPort = common::ToUInt(ports[0], 0);
    const uint32_t second = common::ToUInt(ports[1], 0);
    // RTCP goes to the port above RTP, so that one must be a port too.
    if (rtpPort == 0 || second <= rtpPort || rtpPort >= 65535) {
        kRTSPServerFilterLog(kLogError, "Invalid clientport specification: %s", clientPort->second.c_str());
        return false;
    }

    std::string sessionId;
    std::shared_ptr<RTPOut> output;
    if (connection->GetRequest().headers.count("session") == 0) {
        if (!MayOpenSession(connection, headers)) return true;
        output = NewSession(connection, channel, sessionId);
        if (!output) return false;
    } else {
        const auto found = FindOwnSession(connection);
        if (found == sessions_.end()) {
            kRTSPServerFilterLog(kLogInfo, "SETUP request non-exist session: %s",
                                 connection->Header("session").c_str());
            connection->SendResponseWithHeaders(454, "Session Not Found", "", std::string(), headers);
            return true;
        }
        sessionId = found->first;
        output = found->second.output;
    }
    output->SetupStream(index, static_cast<uint16_t>(rtpPort), static_cast<uint16_t>(rtpPort + 1),
                        connection->GetRequest().path);
    kRTSPServerFilterLog(kLogInfo, "SETUP rtp session for stream id %d in channel %s with rtp port %d", index,
                         channelId.c_str(), static_cast<int>(rtpPort));
    const uint16_t serverPort = output->GetServerPort();
    if (serverPort == 0) {
        kRTSPServerFilterLog(kLogError, "ErrorDetect::Operation failed @%s:%d", "onRTSPSetup", __LINE__);
        return false;
    }
    char serverPorts[40];
    snprintf(serverPorts, sizeof(serverPorts), ";server_port=%d-%d", serverPort, serverPort + 1);
    headers["Transport"] = transport + serverPorts;
    headers["Session"] = sessionId;
    connection->SendResponseWithHeaders(200, "OK", "", std::string(), headers);
    return true;
}

std::shared_ptr<RTPOut> RTSPServerFilter::NewSession(HttpConnection* connection,
                                                     const std::shared_ptr<Channel>& channel, std::string& sessionId) {
    auto output = std::make_shared<RTPOut>(ioService_);
    if (AddressOf(connection->ClientAddress()).empty()) {
        kRTSPServerFilterLog(kLogError, "Could not obtain endpoint of the incomming session: %s",
                             connection->ClientAddress().c_str());
    }
    const std::string peer = ClientOf(*connection);
    if (!output->Open(channel->id, peer)) return nullptr;
    channel->AttachStreamOutput(MediaOf(*output), false);
    do {
        sessionId = NewSessionId();
    } while (sessions_.count(sessionId) != 0);
    sessions_[sessionId] = Session{output, channel, connection->shared_from_this(), peer};
    WatchClose(connection);
    kRTSPServerFilterLog(kLogInfo, "SETUP has add session %s for channel %s", sessionId.c_str(), channel->id.c_str());
    return output;
}

void RTSPServerFilter::EndSession(const std::string& id, Session& session, bool detached) {
    RTPOut& output = *session.output;
    if (const std::shared_ptr<Channel> channel = session.channel.lock()) {
        channel->AttachStreamOutput(MediaOf(output), true);
        if (detached)
            kRTSPServerFilterLog(kLogInfo, "Detached RTP session %s in channel %s", id.c_str(), channel->id.c_str());
    } else {
        kRTSPServerFilterLog(kLogWarning, "Found detached session %s with channel id %s", id.c_str(),
                             output.GetChannelId().c_str());
    }
    output.Teardown();
}

void RTSPServerFilter::CheckDetachedSessions() {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        Session& session = it->second;
        const std::shared_ptr<HttpConnection> owner = session.owner.lock();
        // A connection whose close went to another owner's handler ends
        // its unplayed sessions here.
        const bool orphaned = !session.played && (!owner || owner->IsClosed());
        if (!orphaned && !session.output->IsDetached()) {
            ++it;
            continue;
        }
        EndSession(it->first, session, !orphaned);
        it = sessions_.erase(it);
    }
}

void RTSPServerFilter::EndUnplayedSessionsOf(const HttpConnection* connection) {
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        Session& session = it->second;
        const bool own = session.owner.expired() || session.owner.lock().get() == connection;
        if (session.played || !own) {
            ++it;
            continue;
        }
        kRTSPServerFilterLog(kLogInfo, "Session %s never played and its connection closed", it->first.c_str());
        EndSession(it->first, session, false);
        it = sessions_.erase(it);
    }
}

void RTSPServerFilter::WatchClose(HttpConnection* connection) {
    if (connection->HasCloseHandler()) return;
    std::weak_ptr<RTSPServerFilter*> alive = alive_;
    connection->SetCloseHandler([alive, connection] {
        if (const auto filter = alive.lock()) (*filter)->EndUnplayedSessionsOf(connection);
    });
}

}  // namespace core::entrance
