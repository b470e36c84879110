#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "engine/core/json/Value.h"
#include "engine/core/supernode/WebSocketClientListener.h"

namespace boost::asio {
class io_context;
}
namespace core::common {
class SteadyTimer;
}
namespace core::supernode {
class Enviroment;
class HttpConnection;
class WebSocketClient;
}  // namespace core::supernode

namespace tools::collector {

class SupportCallback;

// The remote-support session: when the user asks for help ("/support/open"),
// the engine introduces the device to the log host over a websocket, gets a
// session id that the application shows as a service number, and then
// uploads a support report (version, environment, channels, recent log
// records) every report interval until the session ends. Nothing connects or
// uploads unless the user opened a session. Must be held by a shared
// reference. Engine thread only.
class SupportSession : public core::supernode::WebSocketClientListener,
                       public std::enable_shared_from_this<SupportSession> {
public:
    // errorCode values besides the server's own.
    static constexpr int32_t kTooManyRedirects = 4;
    static constexpr int32_t kClosedWithoutSession = 12;
    static constexpr int32_t kIdle = 14;
    static constexpr int32_t kMaxRedirects = 6;
    static constexpr int64_t kJoinWindow = 30000000;  // µs a running session may be joined
    static constexpr const char* kPath = "/rvn-console-connection";

    SupportSession(boost::asio::io_context& ioService, core::supernode::Enviroment& environment,
                   SupportCallback& callback);
    virtual ~SupportSession();
    SupportSession(const SupportSession&) = delete;
    SupportSession& operator=(const SupportSession&) = delete;

    // params: the request's query parameters. The connection is answered
    // with the state once the server created the session (or failed).
    bool open(const std::shared_ptr<core::supernode::HttpConnection>& connection, const json::Value& params);
    // Ends the session; dropWaiting also forgets the waiting requests
    // without answering them.
    bool stop(bool dropWaiting);
    void getState(json::Value& out) const;

    void OnOpen(core::supernode::WebSocketClient* client, int code) override;
    void OnMessage(core::supernode::WebSocketClient* client, const char* data, size_t size) override;
    void OnClose(core::supernode::WebSocketClient* client) override;

    // Decodes one message; false unless data holds exactly one header and
    // one body of the announced lengths.
    static bool decodeMessage(const char* data, size_t size, json::Value& header, std::string& body);
    static std::string encodeMessage(const json::Value& header, const std::string& body);

    int32_t errorCode() const { return errorCode_; }
    const std::string& serviceNumber() const { return serviceNumber_; }
    // The websocket URL of the next connect: the log host and the path.
    std::string url;

private:
    enum class TimerKind { kReport, kClose, kRedirect };

    void connect(const std::string& target);
    void sendCreateRequest();
    void onCreateResponse(const json::Value& header);
    void answerWaitingRequests();
    void sendLogReport();
    void armTimer(TimerKind kind);
    void onTimer(TimerKind kind);
    bool IsCurrent(const core::supernode::WebSocketClient* client) const;
    bool IsConnected() const;
    void Send(const json::Value& header, const std::string& body);

    int32_t errorCode_ = kIdle;
    int32_t reportInterval_ = 5;  // seconds
    int32_t redirectCount_ = 0;
    int64_t serverTime_ = 0;         // server seconds
    int64_t expireTime_ = 0;         // server seconds
    int64_t sessionActiveTime_ = 0;  // µs of the last connect or message
    int64_t lastPipeLogTime_ = 0;
    int64_t lastSubmitTime_ = 0;  // µs
    int64_t totalSubmitTimes_ = 0;
    std::string redirectTo_;
    std::string sessionId_;
    std::string serviceNumber_;
    json::Value openParams_;
    json::Value supportOptions_;
    std::unique_ptr<core::common::SteadyTimer> timer_;
    boost::asio::io_context& ioService_;
    core::supernode::Enviroment& environment_;
    std::list<std::shared_ptr<core::supernode::HttpConnection>> waitingRequests_;
    std::shared_ptr<core::supernode::WebSocketClient> websocket_;
    SupportCallback& callback_;
};

}  // namespace tools::collector
