#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace boost::asio {
class io_context;
}
namespace core::supernode {
class HttpConnection;
}
namespace logic::base {
class Channel;
}
namespace logic::stream {
class RTPOut;
}

namespace core::entrance {

class ChannelNotify;
class HlsServer;

// The local server's front end for real-time streams, in two forms:
// - RTSP 1.0 with RTP and RTCP over UDP: DESCRIBE opens (or joins) the
//   stream's channel and answers with its SDP; SETUP makes one RTP output
//   per session and attaches it to the channel; PLAY and TEARDOWN act on
//   the session, and only from the connection that made it;
// - a "/stream" request gets a progressive FLV or MPEG-TS answer fed by the
//   channel's fan-out.
// Holds no socket: the local server hands it the requests. Engine thread
// only.
class RTSPServerFilter {
public:
    static constexpr int32_t kMaxRtspRequests = 65535;
    static constexpr const char* kPublicMethods = "OPTIONS,DESCRIBE,SETUP,PLAY,TEARDOWN";
    static constexpr const char* kSessionMethods = "SETUP,PLAY,TEARDOWN";
    // Each session holds an RTP and an RTCP socket: a player needs one, a
    // few at most, and the sessions of all players stay well below the
    // process's file limit. One client address may hold half of them, so
    // players elsewhere always find room.
    static constexpr size_t kMaxSessionsPerConnection = 4;
    static constexpr size_t kMaxSessions = 64;
    static constexpr size_t kMaxSessionsPerClient = kMaxSessions / 2;
    // The index of a control URL that names no stream ("<id>") and of one
    // whose "_<index>" is no stream index at all.
    static constexpr int32_t kAggregateIndex = -1;
    static constexpr int32_t kInvalidIndex = -2;

    // waiting: the local server's list of requests waiting for a channel.
    RTSPServerFilter(HlsServer& server, std::list<std::shared_ptr<ChannelNotify>>& waiting,
                     boost::asio::io_context& ioService);
    ~RTSPServerFilter();

    // Always handled: answered now, or by OnChannelDataComplete.
    bool HandleRtspRequest(supernode::HttpConnection* connection);
    // Always handled: the answer is a stream, a 403 when no channel could
    // be opened, or a 404 for a path that names neither ".ts" nor ".flv".
    bool HandleStreamRequest(supernode::HttpConnection* connection);
    // The channel, or null after the 403 answer.
    std::shared_ptr<logic::base::Channel> OpenChannel(supernode::HttpConnection* connection);
    // True when a reply was sent; false when the caller must answer 400.
    bool HandleSetup(supernode::HttpConnection* connection, std::map<std::string, std::string>& headers);
    // The channel id and stream index a control URL names ("<id>_<index>"
    // as its last component); kAggregateIndex when it names none,
    // kInvalidIndex when "_<index>" is no non-negative number.
    static std::pair<std::string, int32_t> ParseControlUrl(const std::string& path);
    // True when channel is a real-time stream: its reply went to the
    // requests waiting for it, and the local server has nothing more to do.
    bool OnChannelDataComplete(logic::base::Channel& channel);
    // Ends the sessions whose client went quiet, and those that never
    // played and whose connection is gone; the local server's housekeeping
    // runs it.
    void CheckDetachedSessions();
    static void LogRequestDetail(const supernode::HttpConnection& connection);

    size_t SessionCount() const { return sessions_.size(); }

private:
    struct Session {
        std::shared_ptr<logic::stream::RTPOut> output;
        // The channel it is attached to; a closed channel drops the output.
        std::weak_ptr<logic::base::Channel> channel;
        // The RTSP connection that made the session; only it may drive it.
        std::weak_ptr<supernode::HttpConnection> owner;
        // The address of the client that made it.
        std::string client;
        // A session that never played ends with its connection; one that
        // plays lives on while its player reports.
        bool played = false;
    };
    using SessionTable = std::map<std::string, Session>;

    void AnswerWaitingRecord(ChannelNotify& record, const logic::base::Channel& channel);
    void HandleDescribe(supernode::HttpConnection* connection, std::map<std::string, std::string>& headers);
    void HandleSessionRequest(supernode::HttpConnection* connection, std::map<std::string, std::string>& headers);
    // The connection's own session named by its "session" header.
    SessionTable::iterator FindOwnSession(supernode::HttpConnection* connection);
    // Takes the session's output off its channel and closes its sockets.
    void EndSession(const std::string& id, Session& session, bool detached);
    // Ends the sessions of connection that never played: it closed.
    void EndUnplayedSessionsOf(const supernode::HttpConnection* connection);
    // Has connection tell the filter when it closes, unless it already
    // tells another owner (a stream answer on the same connection).
    void WatchClose(supernode::HttpConnection* connection);
    // The RTSP status that refuses PLAY or TEARDOWN of index in output, 0
    // when the index is fine: 404 for a stream that does not exist, 455
    // for one that was not set up.
    static int RefusalFor(const logic::stream::RTPOut& output, int32_t index);
    // Whether connection may open one more session; a refusal is logged
    // with its reason and answered 453.
    bool MayOpenSession(supernode::HttpConnection* connection, std::map<std::string, std::string>& headers);
    // A session on its own port pair, attached to channel; null when no
    // pair could be bound.
    std::shared_ptr<logic::stream::RTPOut> NewSession(supernode::HttpConnection* connection,
                                                      const std::shared_ptr<logic::base::Channel>& channel,
                                                      std::string& sessionId);

    HlsServer& server_;
    std::list<std::shared_ptr<ChannelNotify>>& waiting_;
    boost::asio::io_context& ioService_;
    SessionTable sessions_;
    // Close handlers of connections reach the filter only while it lives.
    std::shared_ptr<RTSPServerFilter*> alive_ = std::make_shared<RTSPServerFilter*>(this);
};

}  // namespace core::entrance
