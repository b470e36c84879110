#pragma once
#include <list>
#include <memory>

namespace core::supernode {
class HttpConnection;
}
namespace logic::base {
class Channel;
}

namespace core::entrance {

class ChannelNotify;
class HlsServer;

// The local server's front end for real-time streams: a "/stream" request
// opens (or joins) the stream's channel and gets a progressive FLV or
// MPEG-TS answer fed by the channel's fan-out; the channel's own reply only
// reaches requests that get no such answer. Holds no socket: the local
// server hands it the requests. Engine thread only.
class RTSPServerFilter {
public:
    // waiting: the local server's list of requests waiting for a channel.
    RTSPServerFilter(HlsServer& server, std::list<std::shared_ptr<ChannelNotify>>& waiting);

    // Always handled: the answer is a stream, a 403 when no channel could
    // be opened, or a 404 for a path that names neither ".ts" nor ".flv".
    bool HandleStreamRequest(supernode::HttpConnection* connection);
    // The channel, or null after the 403 answer.
    std::shared_ptr<logic::base::Channel> OpenChannel(supernode::HttpConnection* connection);
    // True when channel is a real-time stream: its reply went to the
    // requests waiting for it, and the local server has nothing more to do.
    bool OnChannelDataComplete(logic::base::Channel& channel);
    static void LogRequestDetail(const supernode::HttpConnection& connection);

private:
    void AnswerWaitingRecord(ChannelNotify& record, const logic::base::Channel& channel);

    HlsServer& server_;
    std::list<std::shared_ptr<ChannelNotify>>& waiting_;
};

}  // namespace core::entrance
