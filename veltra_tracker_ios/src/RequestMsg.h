#pragma once
#include <cstdint>

#include "veltra_tracker_ios/src/MsgBase.h"
#include "veltra_tracker_ios/src/MsgKind.h"

namespace veltra {

// A report that owns its request message of the generated kind Request.
// Built as it is, it wraps a request read back from the offline cache; the
// message classes derive from it to build the request from a record.
template <class Request>
class RequestMsg : public MsgBase {
public:
    RequestMsg(const MsgKind& kind, const Request& request, int32_t ext, int32_t priority)
        : MsgBase(ext, priority), kind_(kind), request_(request) {}

    int sendToServer() override {
        return sendRequest(kind_, request_, [this](const std::string& time) {
            auto* property = request_.add_props();
            property->set_key("send_time");
            property->set_value(time);
        });
    }
    bool saveToLocal() override { return saveRequest(kind_, request_); }

    const MsgKind& kind() const { return kind_; }
    const Request& request() const { return request_; }

protected:
    RequestMsg(const MsgKind& kind, int32_t ext, int32_t priority) : MsgBase(ext, priority), kind_(kind) {}

    const MsgKind& kind_;
    Request request_;
};

}  // namespace veltra
