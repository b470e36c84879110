#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace av {

// One telephone call as the telephony service reports it.
struct Call {
    static constexpr const char* kStateIncoming = "CTCallStateIncoming";
    static constexpr const char* kStateDialing = "CTCallStateDialing";
    static constexpr const char* kStateConnected = "CTCallStateConnected";
    static constexpr const char* kStateDisconnected = "CTCallStateDisconnected";

    std::string callID;
    std::string callState;
};

// The telephony call centre. Every call centre alive hears each call event
// on the telephony thread, as on the device; tests raise the events.
class CallCenter {
public:
    using Handler = std::function<void(const Call&)>;

    CallCenter();
    ~CallCenter();
    CallCenter(const CallCenter&) = delete;
    CallCenter& operator=(const CallCenter&) = delete;

    void setCallEventHandler(Handler handler);
    // Calls not yet disconnected.
    static std::vector<Call> currentCalls();

    // A call changed state; a disconnected call leaves currentCalls().
    static void raiseCallEvent(const Call& call);
    // Waits until every event raised so far has reached its handlers.
    static void waitForDelivery();
    static void resetForTesting();

    // The handler slot that outlives a destroyed centre while an event runs.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace av
