#pragma once
#include <cstdint>
#include <vector>

#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/base/Message.h"

namespace protocoltest {

// Stands in for a channel: records every event it is told, with the engine
// time of each message.
class RecordingListener : public protocol::base::EventListener {
public:
    struct Received {
        protocol::base::Session* session = nullptr;
        protocol::base::Message message;
        int64_t time = 0;  // engine µs
    };

    void onProtocolSelectorOpen(int32_t code) override { selectorOpens.push_back(code); }
    void onProtocolManagerOpen(protocol::base::Manager*, int32_t) override {}
    void onProtocolManagerUpnpMap(protocol::base::Manager*, int32_t) override {}
    void onProtocolManagerClose(protocol::base::Manager*) override {}
    void onProtocolSessionOpen(protocol::base::Session* session) override { openedSessions.push_back(session); }
    void onProtocolSessionClose(protocol::base::Session* session) override { closedSessions.push_back(session); }
    void onProtocolSessionMessage(protocol::base::Session* session, const protocol::base::Message& message) override;
    void onProtocolSessionStreamStatus(protocol::base::Session*, const protocol::base::StreamStatusReport&) override {}

    // Responses of every message so far, in arrival order.
    std::vector<protocol::base::Message::Response> AllResponses() const;

    std::vector<int32_t> selectorOpens;
    std::vector<protocol::base::Session*> openedSessions;
    std::vector<protocol::base::Session*> closedSessions;
    std::vector<Received> messages;
};

}  // namespace protocoltest
