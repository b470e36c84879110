#include "veltra_tracker_ios/src/MsgSender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <google/protobuf/message_lite.h>

#include "veltra_tracker_ios/src/Config.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"
#include "veltra_tracker_ios/src/TrackerSettings.h"

namespace veltra {
namespace {

constexpr const char* kName = "MsgSender";

// The first IPv4 address of the name as dotted text, or the name itself
// when it does not resolve.
std::string resolveIpv4(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return name;
    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
    inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
    freeaddrinfo(found);
    return text;
}

timeval toTimeval(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

}  // namespace

MsgSender::MsgSender() {
    TrackerSettings settings = TrackerSettings::current();
    timeoutMs_ = settings.socketTimeoutMs;
    host_ = resolveIpv4(settings.collectorHost);
    port_ = settings.collectorPort;
    // The configuration at the time of sending decides, not the message's own ext.
    if (Config::getExt() < 2) {
        host_ = settings.alternateHost;
        port_ = settings.alternatePort;
    }
    address_.sin_family = AF_INET;
    address_.sin_port = htons(uint16_t(port_));
    addressValid_ = inet_pton(AF_INET, host_.c_str(), &address_.sin_addr) == 1;
}

MsgSender::~MsgSender() { closeSocket(); }

void MsgSender::closeSocket() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

bool MsgSender::ConSvr() {
    closeSocket();
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    linger off{0, 0};
    int result = setsockopt(socket_, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    timeval timeout = toTimeval(timeoutMs_);
    if (result == 0) result = setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (result == 0) result = setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (result != 0) {
        trackerLog(kName, "%s:Connect error setsockopt:%d", "ConSvr", result);
        closeSocket();
        return false;
    }
    if (!connectWithTimeout()) {
        trackerLog(kName, "%s:sock connect error:%d", "ConSvr", errno);
        closeSocket();
        return false;
    }
    return true;
}

// connect() has no time-out of its own: connect without blocking and wait
// for the outcome at most the set time. errno tells the failure.
bool MsgSender::connectWithTimeout() {
    if (!addressValid_) {
        errno = EDESTADDRREQ;
        return false;
    }
    int flags = fcntl(socket_, F_GETFL);
    fcntl(socket_, F_SETFL, flags | O_NONBLOCK);
    if (connect(socket_, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0) {
        if (errno != EINPROGRESS) return false;
        pollfd waiting{socket_, POLLOUT, 0};
        int ready;
        do {
            ready = poll(&waiting, 1, timeoutMs_);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) errno = ETIMEDOUT;
        if (ready <= 0) return false;
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            errno = error;
            return false;
        }
    }
    fcntl(socket_, F_SETFL, flags);
    return true;
}

size_t MsgSender::buildFrame(uint8_t type, uint8_t ext, const google::protobuf::MessageLite& request, uint8_t* frame) {
    size_t length = request.ByteSizeLong();
    if (length > kMaxBodySize) return 0;
    frame[0] = type;
    frame[1] = 2;
    frame[2] = ext;
    for (int i = 0; i < 4; ++i) frame[3 + i] = uint8_t(length >> (8 * (3 - i)));
    request.SerializeWithCachedSizesToArray(frame + kHeaderSize);
    return kHeaderSize + length;
}

bool MsgSender::SendMsg(uint8_t type, uint8_t ext, const google::protobuf::MessageLite& request) {
    if (!request.IsInitialized()) {
        trackerLog(kName, "%s:message incomplete:%s", "SendMsg", request.InitializationErrorString().c_str());
        closeSocket();
        return false;
    }
    uint8_t frame[kFrameCapacity];
    size_t length = buildFrame(type, ext, request, frame);
    if (length == 0) {
        trackerLog(kName, "%s:message too long:%zu", "SendMsg", request.ByteSizeLong());
        closeSocket();
        return false;
    }
    if (!sendAll(frame, length)) {
        trackerLog(kName, "%s:sock send error", "SendMsg");
        closeSocket();
        return false;
    }
    return true;
}

// A frame counts as sent only when every byte went; a send that stops part
// way (time-out, reset) leaves the collector with a cut frame.
bool MsgSender::sendAll(const uint8_t* data, size_t size) {
    if (socket_ < 0) return false;
    while (size > 0) {
        ssize_t sent = send(socket_, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

int MsgSender::ReadReply() {
    int8_t reply[20] = {1};
    ssize_t received = -1;
    if (socket_ >= 0) {
        do {
            received = recv(socket_, reply, sizeof reply, 0);
        } while (received < 0 && errno == EINTR);
    }
    closeSocket();
    if (received < 0) {
        trackerLog(kName, "%s:sock read error", "ReadReply");
        return -1;
    }
    return received == 0 ? 1 : reply[0];
}

}  // namespace veltra
