#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/protocol/base/fwd.h"

namespace protocol::base {

// One remote party of a transport: a CDN node, a websocket peer, an RTMFP
// peer. Created and opened by its manager; held by shared references (the
// manager's and the channel's peer record). Engine thread only.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Remote terminal kinds the channel counts in its statistics.
    enum TerminalType : int32_t {
        kTerminalUnknown = 0,
        kTerminalPc = 1,
        kTerminalTv = 2,
        kTerminalBox = 3,
        kTerminalMobile = 4,
    };

    Session(Manager* manager, const std::string& remoteId);
    virtual ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A wait armed with ScheduleTimer ended; error is 0 on every call, since
    // a cancelled or re-armed wait makes none.
    virtual void OnTimer(int32_t timerId, Timer* timer, int error);
    virtual bool Open();
    virtual bool Close();
    // Whether the session took the message.
    virtual bool SendMessage(const Message& message);
    virtual bool SendData(const StreamDataBatch& batch);
    virtual bool SendStreamCommand(const StreamCommand& command);
    // Bytes per second; -1 when the transport does not measure it.
    virtual int64_t GetReceiveSpeed();
    // now in engine microseconds; returns the (re)computed speed.
    virtual int64_t UpdateReceiveSpeed(int64_t now, bool force);
    virtual bool IsConnected() const;
    virtual bool IsCdn() const;

    void ScheduleTimer(int32_t timerId, Timer& timer, int64_t milliseconds);
    int32_t GetProtocolType() const;
    const char* GetProtocolName() const;
    // Classifies the remote terminal once from its description (or name);
    // CDN sessions stay unknown.
    int32_t GetTerminalType();

    Manager* manager;  // the owner
    std::string name;
    // CDN node URL (empty for a CDN manager's primary session) or P2P peer id.
    std::string remoteId;
    std::string addressText;          // remote address for logs, "%s:%u"
    std::string terminalDescription;  // e.g. hardware "/" module "-" version
    bool opened = false;
    bool ready = false;  // the transport is connected
    int32_t terminalType = kTerminalUnknown;

private:
    static int32_t ClassifyTerminal(const std::string& description);
};

}  // namespace protocol::base
