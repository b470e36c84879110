#include "engine/core/entrance/RTSPServerFilter.h"

#include <cstdio>

#include "engine/core/common/LogScope.h"
#include "engine/core/entrance/ChannelNotify.h"
#include "engine/core/entrance/HlsServer.h"
#include "engine/core/json/Value.h"
#include "engine/core/supernode/HttpConnection.h"
#include "engine/logic/base/Channel.h"
#include "engine/logic/base/Manager.h"
#include "engine/logic/rtlstream/FLVHttpOut.h"
#include "engine/logic/rtlstream/TSHttpOut.h"

namespace core::entrance {

using common::kLogError;
using common::kLogInfo;
using common::LogScope;
using logic::base::Channel;
using supernode::HttpConnection;

namespace {

constexpr LogScope kLog{"core::entrance::RTSPServer"};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

RTSPServerFilter::RTSPServerFilter(HlsServer& server, std::list<std::shared_ptr<ChannelNotify>>& waiting)
    : server_(server), waiting_(waiting) {}

void RTSPServerFilter::LogRequestDetail(const HttpConnection& connection) {
    std::string headers;
    for (const auto& [name, value] : connection.headers) headers += "[" + name + ":" + value + "] ";
    kLog(kLogInfo, "Http Request detail: %s %s %s\n%s", connection.protocol.c_str(), connection.method.c_str(),
         connection.url.c_str(), headers.c_str());
}

std::shared_ptr<Channel> RTSPServerFilter::OpenChannel(HttpConnection* connection) {
    json::Value params;
    HlsServer::QueryToJson(*connection, params);
    const std::string url = HlsServer::GetPlayUrlParam(connection->params);
    logic::base::Manager& manager = server_.GetManager();
    std::shared_ptr<Channel> channel = manager.Open(url, params, connection->headers, &server_, false);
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
    if (Contains(connection->protocol, "HTTP")) {
        logic::rtlstream::HttpPDOut* out = nullptr;
        logic::base::Media* media = nullptr;
        if (Contains(connection->path, ".ts")) {
            auto* ts = new logic::rtlstream::TSHttpOut();
            out = ts;
            media = ts;
        } else if (Contains(connection->path, ".flv")) {
            auto* flv = new logic::rtlstream::FLVHttpOut();
            out = flv;
            media = flv;
        } else {
            kLog(kLogError, "Channel could not support specified media type: %s", connection->path.c_str());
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
        if (record.channelId != channel.id) {
            ++it;
            continue;
        }
        // A progressive answer carries the stream itself.
        const Channel::Reply& reply = channel.GetReply();
        if (reply.metaResponseCode == 200 && Contains(record.connection->protocol, "HTTP")) {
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
    HttpConnection& connection = *record.connection;
    if (reply.metaResponseCode == 302) {
        connection.SendRedirect(302, reply.metaResponseDetails, reply.metaResponseType, reply.metaResponseBody);
        return;
    }
    HttpConnection::HeaderMap headers;
    if (Contains(connection.protocol, "RTSP")) {
        const auto cseq = connection.headers.find("cseq");
        if (cseq != connection.headers.end()) {
            headers["CSeq"] = cseq->second;
        } else {
            headers["cseq"] = "1";
        }
        headers["Content-Base"] = connection.path + "/";
    }
    connection.SendResponseWithHeaders(reply.metaResponseCode, reply.metaResponseDetails, reply.metaResponseType,
                                       reply.metaResponseBody, headers);
}

}  // namespace core::entrance
