#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Classes/Chat/Core/WNChatPacketReader.h"
#include "Classes/Chat/Core/WNChatServiceDelegate.h"
#include "NetworkService/API/RequestCallBackDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/AsyncSocketDelegate.h"

namespace foundation {
class Timer;
}
namespace net {
class AsyncSocket;
}
class WNChatMessageRequest;
class WNChatServerInfo;

// The client of a match's chat room: one TCP connection to the room's chat
// server, joined with the room's token, kept alive by a heartbeat every 60
// s, whose pushed lines reach the delegate as WNChatMessage objects. Lines
// the user sends go over HTTP with the credential the join reply gave.
// After a lost connection it tries again with growing pauses and says so;
// the pauses start again from the first only once a joined connection has
// stayed up for kHealthyAfter, so a server that takes every join and then
// breaks the stream still sees the pauses grow to their cap. disconnect()
// ends the tries. Pushed packets are taken a bounded number per turn of
// the main loop, and the socket is read again only once they are all
// taken. Main loop only; make it with std::make_shared.
class WNChatService : public std::enable_shared_from_this<WNChatService>,
                      public net::AsyncSocketDelegate,
                      public RequestCallBackDelegate {
public:
    static constexpr double kConnectTimeout = 180;
    static constexpr double kWriteTimeout = 30;
    static constexpr double kHeartbeatInterval = 60;
    // Pauses before the automatic tries after a lost connection: 1 s, then
    // doubling up to kMaxReconnectDelay; after kMaxReconnectTries tries
    // without a join the room waits for its owner.
    static constexpr double kFirstReconnectDelay = 1;
    static constexpr double kMaxReconnectDelay = 30;
    static constexpr int kMaxReconnectTries = 8;
    // Seconds a joined connection must stay up before a later loss starts
    // the pauses again from kFirstReconnectDelay.
    static constexpr double kHealthyAfter = 60;
    // Packets taken from the stream in one turn of the main loop: a turn
    // stays around a millisecond, and a flood waits in the socket.
    static constexpr size_t kPacketsPerTurn = 64;
    static constexpr size_t kBodyBytesPerTurn = 64 * 1024;
    // Seconds between two log lines about dropped over-long packets.
    static constexpr double kDropLogInterval = 10;
    // Lines waiting while one is being posted; more are refused.
    static constexpr size_t kMaxQueuedLines = 20;

    WNChatService();
    ~WNChatService() override;
    WNChatService(const WNChatService&) = delete;
    WNChatService& operator=(const WNChatService&) = delete;

    void setServerInfo(const std::shared_ptr<WNChatServerInfo>& info);
    // Starts joining the room unless the id is empty or a connection is open.
    void joinChatWithRoomId(const std::string& roomId);
    void reconnect();
    void disconnect();
    // Posts the line; returns the local line (its sendState follows the
    // post), or null when no room is set.
    std::shared_ptr<WNChatMessage> sendMessage(const std::string& text);
    void sendCommand(uint16_t command, std::string_view body = {});

    std::weak_ptr<WNChatServiceDelegate> delegate;
    // The user's side: "1" home, "2" away, "0" neither; "" until known.
    std::string camp;

    const std::shared_ptr<WNChatServerInfo>& serverInfo() const { return serverInfo_; }
    const std::string& serverHost() const { return serverHost_; }
    uint16_t serverPort() const { return serverPort_; }
    const std::string& chatRoomId() const { return chatRoomId_; }
    const std::string& socketToken() const { return socketToken_; }
    uint32_t sessionId() const { return sessionId_; }
    const std::string& vtkey() const { return vtkey_; }
    bool isConnected() const;
    bool isReconnectScheduled() const { return reconnectTimer_ != 0; }
    // Automatic tries made since the last healthy connection.
    int reconnectTries() const { return reconnectTries_; }
    const std::shared_ptr<WNChatMessageRequest>& messageRequest();

    // net::AsyncSocketDelegate
    void socketDidConnectToHost(net::AsyncSocket& socket, const std::string& host, uint16_t port) override;
    void socketDidReadData(net::AsyncSocket& socket, const std::string& data, long tag) override;
    void socketWillDisconnectWithError(net::AsyncSocket& socket, const std::optional<net::Error>& error) override;
    void socketDidDisconnect(net::AsyncSocket& socket, const std::optional<net::Error>& error) override;
    // RequestCallBackDelegate
    void requestCallbackSuccess(WNRequest& request) override;
    void requestCallbackFailure(WNRequest& request) override;

private:
    void startHeartbeat();
    void stopHeartbeat();
    void sendJoin();
    void handlePacket(const WNChatPacketHeader& header, std::string_view body);
    void handleJoinReply(const WNChatPacketHeader& header, std::string_view body);
    void handlePushedMessage(std::string_view body);
    void takePackets();
    void logDroppedPackets();
    void closeForBadStream();
    void startHealthTimer();
    void cancelHealthTimer();
    void scheduleReconnect();
    void cancelReconnect();
    void postNextLine();
    void finishLine(bool sent);
    // Runs the event on the main loop later, if the service still exists.
    void deliver(std::function<void(WNChatServiceDelegate&, WNChatService&)> event);

    std::unique_ptr<net::AsyncSocket> socket_;
    WNChatPacketReader reader_;
    uint32_t sessionId_ = 0;
    std::shared_ptr<foundation::Timer> heartbeat_;
    std::string socketToken_;
    std::string vtkey_;
    std::shared_ptr<WNChatServerInfo> serverInfo_;
    std::string chatRoomId_;
    std::string serverHost_;
    uint16_t serverPort_ = 0;
    std::shared_ptr<WNChatMessageRequest> messageRequest_;
    // The error the service itself closed the stream with, reported on close.
    std::optional<net::Error> closingError_;
    // The first error the socket gave as it began to close.
    std::optional<net::Error> willDisconnectError_;
    foundation::RunLoop::TimerId reconnectTimer_ = 0;
    int reconnectTries_ = 0;
    // Forgets the tries once a joined connection has stayed up.
    foundation::RunLoop::TimerId healthTimer_ = 0;
    // Counts closed connections, so a turn of taking packets posted for one
    // connection never reads from the next.
    uint64_t connection_ = 0;
    // Over-long packets already logged, and when the last log line went out.
    size_t droppedLogged_ = 0;
    std::optional<double> lastDropLog_;
    // Lines to post, the first being posted now.
    struct Line {
        std::shared_ptr<WNChatMessage> local;
        std::string text;
    };
    std::deque<Line> lines_;
};
