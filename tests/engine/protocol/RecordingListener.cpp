#include "tests/engine/protocol/RecordingListener.h"

#include "engine/core/common/Clock.h"

namespace protocoltest {

void RecordingListener::onProtocolSessionMessage(protocol::base::Session* session,
                                                 const protocol::base::Message& message) {
    messages.push_back({session, message, core::common::GetTickMicroseconds()});
}

std::vector<protocol::base::Message::Response> RecordingListener::AllResponses() const {
    std::vector<protocol::base::Message::Response> all;
    for (const Received& received : messages) {
        all.insert(all.end(), received.message.responses.begin(), received.message.responses.end());
    }
    return all;
}

}  // namespace protocoltest
