#include "engine/core/rtl/RTPSession.h"

#include <array>
#include <cstring>
#include <random>

#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/rtl/RTPPortResourcePool.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"

namespace core::entrance::rtl {
namespace {

using boost::asio::ip::udp;
using namespace core::common::log_names;
using common::LogSite;

constexpr common::LogScope kRTPSessionLog("core::entrance::RTPSession");

// Seconds from 1900-01-01 to 1970-01-01, both UTC.
constexpr uint64_t kNtpEpochOffset = 2208988800ULL;
constexpr char kCanonicalName[] = "RVN_rtlmodule@127.0.0.1";
constexpr char kToolName[] = "RVN_rtlmodule";
constexpr uint8_t kRtcpSenderReport = 200;
constexpr uint8_t kRtcpReceiverReport = 201;
constexpr uint8_t kRtcpSourceDescription = 202;
constexpr uint8_t kRtcpBye = 203;

int64_t Now() { return common::GetTickMicroseconds(); }

void Put16(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 8);
    out[1] = static_cast<uint8_t>(value);
}

void Put32(uint8_t* out, uint32_t value) {
    Put16(out, value >> 16);
    Put16(out + 2, value);
}

// The SSRC goes out in host byte order, the same four bytes everywhere.
void PutSsrc(uint8_t* out, uint32_t ssrc) { std::memcpy(out, &ssrc, sizeof(ssrc)); }

std::mt19937& Random() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

class RTPSession::Io {
public:
    explicit Io(boost::asio::io_context& context) : context(context), rtp(context), rtcp(context) {}

    boost::asio::io_context& context;

    udp::socket& SocketOf(Socket which) { return which == Socket::kRtp ? rtp : rtcp; }
    std::array<uint8_t, kReceiveBufferSize>& BufferOf(Socket which) {
        return which == Socket::kRtp ? rtpBuffer : rtcpBuffer;
    }
    udp::endpoint& SenderOf(Socket which) { return which == Socket::kRtp ? rtpSender : rtcpSender; }

    udp::socket rtp;
    udp::socket rtcp;
    boost::asio::ip::address peer;
    boost::asio::ip::address local;
    std::array<uint8_t, kReceiveBufferSize> rtpBuffer{};
    std::array<uint8_t, kReceiveBufferSize> rtcpBuffer{};
    udp::endpoint rtpSender;
    udp::endpoint rtcpSender;
};

RTPSession::RTPSession(boost::asio::io_context& ioService) : io_(std::make_unique<Io>(ioService)) {}

RTPSession::~RTPSession() {
    ReleasePorts();
    boost::system::error_code ignored;
    io_->rtp.close(ignored);
    io_->rtcp.close(ignored);
}

void RTPSession::LogErrorDetect(const char* operation, uint32_t line) const {
    kRTPSessionLog(LogSite(kLogError, line), "ErrorDetect::Operation failed @%s:%d", operation, static_cast<int>(line));
}

void RTPSession::GetNtpTime(uint32_t& seconds, uint32_t& fraction) {
    const int64_t now = common::GetSystemTimeMicroseconds();
    seconds = static_cast<uint32_t>(static_cast<uint64_t>(now / 1000000) + kNtpEpochOffset);
    fraction = static_cast<uint32_t>((now % 1000000) * 4294);
}

bool RTPSession::Open(const std::string& channelId, const std::string& peerAddress) {
    channelId_ = channelId;
    lastActivity_ = Now();
    boost::system::error_code error;
    io_->peer = boost::asio::ip::make_address(peerAddress, error);
    if (error) {
        kRTPSessionLog(kLogError, "Invalid peer address: %s", peerAddress.c_str());
        return false;
    }
    const bool v4 = io_->peer.is_v4();
    if (v4) {
        io_->local = (io_->peer.to_v4().to_uint() >> 24) == 127
                         ? boost::asio::ip::address(boost::asio::ip::address_v4::loopback())
                         : boost::asio::ip::address(boost::asio::ip::address_v4::any());
    } else {
        io_->local = io_->peer.to_v6().is_loopback() ? boost::asio::ip::address(boost::asio::ip::address_v6::loopback())
                                                     : boost::asio::ip::address(boost::asio::ip::address_v6::any());
    }
    if (!OpenSocket(Socket::kRtp) || !OpenSocket(Socket::kRtcp)) {
        io_->rtp.close(error);
        io_->rtcp.close(error);
        return false;
    }
    if (!RTPPortResourcePool::Instance()) RTPPortResourcePool::Create();
    const uint16_t port = RTPPortResourcePool::Instance()->Assign([this](uint16_t rtpPort) {
        if (!TryBind(Socket::kRtp, rtpPort)) return false;
        kRTPSessionLog(kLogInfo, "Assign RTP port in %d", static_cast<int>(rtpPort));
        if (TryBind(Socket::kRtcp, static_cast<uint16_t>(rtpPort + 1))) return true;
        // A bound socket cannot bind again: the next pair gets fresh ones.
        OpenSocket(Socket::kRtp);
        OpenSocket(Socket::kRtcp);
        return false;
    });
    if (port != 0) {
        port_ = port;
        return true;
    }
    io_->rtp.close(error);
    io_->rtcp.close(error);
    return false;
}

bool RTPSession::OpenSocket(Socket which) {
    udp::socket& socket = io_->SocketOf(which);
    boost::system::error_code error;
    socket.close(error);
    const char* family = io_->peer.is_v4() ? "ipv4" : "ipv6";
    socket.open(io_->peer.is_v4() ? udp::v4() : udp::v6(), error);
    if (error) {
        kRTPSessionLog(kLogError, "RTP %s socket init failed: %d %s", family, error.value(), error.message().c_str());
        return false;
    }
    boost::asio::socket_base::send_buffer_size size;
    socket.get_option(size, error);
    if (!error && size.value() <= kSendBufferSize - 1) {
        socket.set_option(boost::asio::socket_base::send_buffer_size(kSendBufferSize), error);
    }
    return true;
}

bool RTPSession::TryBind(Socket which, uint16_t port) {
    udp::socket& socket = io_->SocketOf(which);
    boost::system::error_code error;
    // No address reuse: on UDP it would let a second socket share a busy
    // port, and the client's packets would go to either.
    boost::asio::socket_base::send_buffer_size size;
    socket.get_option(size, error);
    if (error || size.value() < kSendBufferSize) {
        kRTPSessionLog(kLogInfo, "Default send buffer size is %d bytes, enlarge it to 65535 bytes",
                       error ? 0 : size.value());
        socket.set_option(boost::asio::socket_base::send_buffer_size(kSendBufferSize), error);
        if (error) kRTPSessionLog(kLogInfo, "Try enlarge socket write buffer size fail: %s", error.message().c_str());
    }
    socket.bind(udp::endpoint(io_->local, port), error);
    if (error) {
        kRTPSessionLog(kLogError, "Could not bind socket to %s:%d: %d %s", io_->local.to_string().c_str(),
                       static_cast<int>(port), error.value(), error.message().c_str());
        return false;
    }
    return true;
}

void RTPSession::ReleasePorts() {
    if (port_ == 0) return;
    if (RTPPortResourcePool* pool = RTPPortResourcePool::Instance()) pool->Release(port_, port_ + 1u);
    port_ = 0;
}

uint16_t RTPSession::GetServerPort() const {
    if (!io_->rtp.is_open()) return 0;
    boost::system::error_code error;
    const udp::endpoint local = io_->rtp.local_endpoint(error);
    return error ? 0 : local.port();
}

void RTPSession::innerInit(uint32_t count) {
    if (!io_->rtp.is_open() && io_->rtcp.is_open()) LogErrorDetect("innerInit");
    streams_.assign(count, Stream());
    initialized_ = true;
}

RTPSession::Stream* RTPSession::StreamAt(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= streams_.size()) return nullptr;
    return &streams_[static_cast<size_t>(index)];
}

void RTPSession::SetupStream(int32_t index, uint16_t rtpPort, uint16_t rtcpPort, const std::string& controlUrl) {
    Stream* stream = StreamAt(index);
    if (stream == nullptr) {
        LogErrorDetect("setup");
        return;
    }
    stream->rtpPort = rtpPort;
    stream->rtcpPort = rtcpPort;
    stream->controlUrl = controlUrl;
    std::mt19937& random = Random();
    stream->sequence = static_cast<uint16_t>(random() % 4096);
    stream->ssrc = static_cast<uint32_t>(random());
    lastActivity_ = Now();
}

void RTPSession::Play(int32_t index) {
    if (!initialized_ || index >= static_cast<int32_t>(streams_.size())) {
        LogErrorDetect("play");
        return;
    }
    const int64_t now = Now();
    if (index < 0) {
        for (Stream& stream : streams_) {
            if (!stream.IsSetUp()) continue;
            stream.playing = true;
            stream.lastReport = now;
        }
    } else {
        Stream& stream = streams_[static_cast<size_t>(index)];
        if (!stream.IsSetUp()) {
            kRTPSessionLog(kLogError, "Try to play channel %d which is not setuped yet", index);
            return;
        }
        stream.playing = true;
        stream.lastReport = now;
    }
    if (!receiving_) {
        StartReceive(Socket::kRtp);
        StartReceive(Socket::kRtcp);
        receiving_ = true;
    }
    lastActivity_ = now;
}

void RTPSession::StartReceive(Socket which) {
    udp::socket& socket = io_->SocketOf(which);
    if (!socket.is_open()) return;
    socket.async_receive_from(
        boost::asio::buffer(io_->BufferOf(which)), io_->SenderOf(which),
        [self = shared_from_this(), which](const boost::system::error_code& error, size_t length) {
            self->OnReceive(which, error.value(), length);
        });
}

void RTPSession::OnReceive(Socket which, int error, size_t length) {
    if (error != 0 || !initialized_) return;
    if (which == Socket::kRtcp) {
        const udp::endpoint& sender = io_->rtcpSender;
        // Only the client's own address speaks for its streams.
        Stream* match = nullptr;
        if (sender.address() == io_->peer) {
            for (Stream& stream : streams_) {
                if (stream.rtcpPort == sender.port()) {
                    match = &stream;
                    break;
                }
            }
        }
        if (match != nullptr) {
            OnRtcpPacket(io_->rtcpBuffer.data(), length, *match);
        } else {
            kRTPSessionLog(kLogTrace, "Unrecognized port %d ", static_cast<int>(sender.port()));
        }
    }
    StartReceive(which);
}

void RTPSession::OnRtcpPacket(const uint8_t* data, size_t length, Stream& stream) {
    size_t at = 0;
    while (length - at >= 4) {
        const uint8_t* packet = data + at;
        if ((packet[0] >> 6) != 2) {
            kRTPSessionLog(kLogTrace, "Wrong RTCP version ");
            return;
        }
        const size_t size = (static_cast<size_t>((packet[2] << 8) | packet[3]) + 1) * 4;
        if (size > length - at) {
            kRTPSessionLog(kLogTrace, "Invalid RTCP size, expected %d but only %d ", static_cast<int>(size),
                           static_cast<int>(length - at));
            return;
        }
        if (stream.playing) {
            const uint8_t type = packet[1];
            if (type == kRtcpSenderReport || type == kRtcpReceiverReport) {
                stream.lastReport = Now();
            } else if (type == kRtcpBye) {
                kRTPSessionLog(kLogTrace, "SSRC %d (payload %d) is overed", static_cast<int>(stream.ssrc),
                               static_cast<int>(stream.payloadType));
                stream.controlUrl.clear();
                stream.playing = false;
            }
        }
        at += size;
    }
}

void RTPSession::Stop() {
    for (Stream& stream : streams_) stream.playing = false;
    boost::system::error_code rtcpError;
    boost::system::error_code rtpError;
    if (io_->rtcp.is_open()) io_->rtcp.cancel(rtcpError);
    if (io_->rtp.is_open()) io_->rtp.cancel(rtpError);
    if (!rtcpError && !rtpError) receiving_ = false;
}

void RTPSession::Teardown() {
    Stop();
    for (Stream& stream : streams_) {
        stream.controlUrl.clear();
        stream.playing = false;
    }
    boost::system::error_code ignored;
    io_->rtp.close(ignored);
    io_->rtcp.close(ignored);
    ReleasePorts();
}

void RTPSession::KeepAlive() { lastActivity_ = Now(); }

bool RTPSession::IsDetached() const {
    const int64_t now = Now();
    for (const Stream& stream : streams_) {
        if (stream.playing && now - stream.lastReport <= kDetachTimeout) return false;
    }
    return now - lastActivity_ > kDetachTimeout;
}

std::string RTPSession::BuildRtpInfo(int32_t index) const {
    std::string info;
    for (size_t i = 0; i < streams_.size(); ++i) {
        const Stream& stream = streams_[i];
        if (!stream.IsSetUp() || (index >= 0 && static_cast<size_t>(index) != i)) continue;
        if (!info.empty()) info += ",";
        info += "url=" + stream.controlUrl + ";seq=" + std::to_string(stream.sequence) +
                ";rtptime=" + std::to_string(stream.rtpTime);
    }
    return info;
}

size_t RTPSession::BuildRtpHeader(const Stream& stream, uint32_t timestamp, uint8_t* out) const {
    out[0] = 0x80;
    out[1] = stream.payloadType;
    Put16(out + 2, stream.sequence);
    Put32(out + 4, timestamp);
    PutSsrc(out + 8, stream.ssrc);
    return kRtpHeaderSize;
}

size_t RTPSession::BuildRtcpSdes(const Stream& stream, uint8_t* out) const {
    std::memset(out, 0, kRtcpSdesSize);
    out[0] = 0x81;
    out[1] = kRtcpSourceDescription;
    Put16(out + 2, kRtcpSdesSize / 4 - 1);
    PutSsrc(out + 4, stream.ssrc);
    out[8] = 1;
    out[9] = sizeof(kCanonicalName) - 1;
    std::memcpy(out + 10, kCanonicalName, sizeof(kCanonicalName) - 1);
    out[33] = 2;
    out[34] = sizeof(kToolName) - 1;
    std::memcpy(out + 35, kToolName, sizeof(kToolName) - 1);
    return kRtcpSdesSize;
}

size_t RTPSession::BuildRtcpSenderReport(const Stream& stream, uint32_t rtpTime, uint8_t* out) {
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    GetNtpTime(seconds, fraction);
    out[0] = 0x80;
    out[1] = kRtcpSenderReport;
    Put16(out + 2, kRtcpSenderReportSize / 4 - 1);
    PutSsrc(out + 4, stream.ssrc);
    Put32(out + 8, seconds);
    Put32(out + 12, fraction);
    Put32(out + 16, rtpTime);
    Put32(out + 20, stream.packetCount);
    Put32(out + 24, stream.octetCount);
    return kRtcpSenderReportSize;
}

void RTPSession::CountSentPacket(Stream& stream, size_t bytes) {
    ++stream.sequence;
    ++stream.packetCount;
    stream.octetCount += static_cast<uint32_t>(bytes);
}

void RTPSession::SendRtp(const Stream& stream, Packet packet, SendHandler done) {
    Send(Socket::kRtp, stream.rtpPort, std::move(packet), std::move(done));
}

void RTPSession::SendRtcp(const Stream& stream, Packet packet, SendHandler done) {
    Send(Socket::kRtcp, stream.rtcpPort, std::move(packet), std::move(done));
}

void RTPSession::Send(Socket which, uint16_t port, Packet packet, SendHandler done) {
    udp::socket& socket = io_->SocketOf(which);
    if (!socket.is_open()) {
        foundation::post(io_->context, [self = shared_from_this(), done = std::move(done)] {
            done(boost::asio::error::bad_descriptor, "socket closed");
        });
        return;
    }
    const auto buffer = boost::asio::buffer(*packet);
    socket.async_send_to(buffer, udp::endpoint(io_->peer, port),
                         [self = shared_from_this(), packet = std::move(packet), done = std::move(done)](
                             const boost::system::error_code& error, size_t) {
                             done(error.value(), error ? error.message() : std::string());
                         });
}

}  // namespace core::entrance::rtl
