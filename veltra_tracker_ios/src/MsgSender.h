#pragma once
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace google::protobuf {
class MessageLite;
}

namespace veltra {

// One delivery attempt of one report: connect, send the framed message,
// read the collector's short reply, close. Made afresh for every attempt,
// so a change of configuration or of the host's address counts at once.
class MsgSender {
public:
    // Type, fixed byte, ext and a 4-byte big-endian length.
    static constexpr size_t kHeaderSize = 7;
    static constexpr size_t kFrameCapacity = 20000;
    static constexpr size_t kMaxBodySize = kFrameCapacity - kHeaderSize;

    // Chooses the endpoint by the configuration's current ext.
    MsgSender();
    ~MsgSender();
    MsgSender(const MsgSender&) = delete;
    MsgSender& operator=(const MsgSender&) = delete;

    bool ConSvr();
    // Sends the whole frame or reports failure; a message that is not
    // complete or does not fit the frame is refused unsent.
    bool SendMsg(uint8_t type, uint8_t ext, const google::protobuf::MessageLite& request);
    // The reply's first byte as a signed status (1 for an empty reply), or
    // -1 when the read fails or times out. Closes the socket.
    int ReadReply();

    const std::string& host() const { return host_; }
    int port() const { return port_; }

    // Writes the header and the body into frame, which holds kFrameCapacity
    // bytes; returns the frame's length, or 0 when the body does not fit.
    static size_t buildFrame(uint8_t type, uint8_t ext, const google::protobuf::MessageLite& request, uint8_t* frame);

private:
    bool connectWithTimeout();
    bool sendAll(const uint8_t* data, size_t size);
    void closeSocket();

    std::string host_;
    int port_ = 0;
    sockaddr_in address_{};
    bool addressValid_ = false;
    int socket_ = -1;
    int timeoutMs_ = 0;
};

}  // namespace veltra
