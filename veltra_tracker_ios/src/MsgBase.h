#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace google::protobuf {
class MessageLite;
}

namespace veltra {

struct MsgKind;

// One report on its way to the collector: sent now, written to the offline
// cache, or kept for a retry, as the send queue decides.
class MsgBase {
public:
    // Results of sendToServer.
    static constexpr int kAccepted = 0;
    static constexpr int kNoConnection = 1;
    static constexpr int kSendFailed = 2;
    static constexpr int kNotAccepted = 3;

    // ext goes into the frame header and the cache path; priority 0 may be
    // sent on any network, 1 on Wi-Fi only.
    MsgBase(int32_t ext, int32_t priority) : ext_(ext), priority_(priority) {}

    virtual int sendToServer() = 0;
    // Writes the message into the offline cache; true when it was written.
    virtual bool saveToLocal() = 0;
    virtual ~MsgBase() = default;

    int32_t ext() const { return ext_; }
    int32_t priority() const { return priority_; }

protected:
    // One attempt: connect, stamp "send_time" through appendSendTime, send
    // the framed request, read the reply.
    int sendRequest(const MsgKind& kind, const google::protobuf::MessageLite& request,
                    const std::function<void(const std::string&)>& appendSendTime) const;
    bool saveRequest(const MsgKind& kind, const google::protobuf::MessageLite& request) const;

private:
    int32_t ext_;
    int32_t priority_;
};

}  // namespace veltra
