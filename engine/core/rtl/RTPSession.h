#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

// The namespace names the local server these sessions serve; the files sit
// in core because the real-time channels' RTP output derives from the session.
namespace core::entrance::rtl {

// The UDP side of one RTSP session: an RTP and an RTCP socket bound to a
// port pair of the pool, one stream entry per media stream of the channel
// (indexed like the SDP's control names), the RTP and RTCP packet builders,
// and the RTCP receiver that keeps the client's streams alive. The RTSP
// front end drives SETUP, PLAY and TEARDOWN; the RTP output (a subclass)
// builds and sends the packets. Held by a shared pointer: a pending receive
// keeps the session alive. Engine thread only.
class RTPSession : public std::enable_shared_from_this<RTPSession> {
public:
    static constexpr size_t kMaxPayloadSize = 1300;
    static constexpr size_t kRtpHeaderSize = 12;
    static constexpr size_t kRtcpSdesSize = 52;
    static constexpr size_t kRtcpSenderReportSize = 28;
    static constexpr size_t kReceiveBufferSize = 2048;
    // A client whose streams sent no RTCP report for this long, and that sent
    // no request for its session for as long, has gone (microseconds). It is
    // RTSP's default session time-out, which players assume when the server
    // names none: players report by RTCP only every few hundred kilobytes
    // and send keep-alive requests every 30 s, so a few seconds would cut
    // them off mid-stream.
    static constexpr int64_t kDetachTimeout = 60000000;
    static constexpr int kSendBufferSize = 65535;

    struct Stream {
        uint16_t rtpPort = 0;  // the client's; RTCP goes to rtcpPort
        uint16_t rtcpPort = 0;
        std::string controlUrl;  // empty: not set up
        uint16_t sequence = 0;
        uint32_t ssrc = 0;  // written in host byte order
        uint8_t payloadType = 0;
        bool playing = false;
        uint32_t rtpTime = 0;    // "rtptime" of RTP-Info
        int64_t lastReport = 0;  // µs of the last PLAY or RTCP report
        uint32_t packetCount = 0;
        uint32_t octetCount = 0;

        bool IsSetUp() const { return !controlUrl.empty(); }
    };

    using Packet = std::shared_ptr<std::vector<uint8_t>>;
    // error 0 when the datagram went out.
    using SendHandler = std::function<void(int error, const std::string& errorText)>;

    explicit RTPSession(boost::asio::io_context& ioService);
    virtual ~RTPSession();
    RTPSession(const RTPSession&) = delete;
    RTPSession& operator=(const RTPSession&) = delete;

    // The sender report's wall clock: seconds since 1900-01-01 00:00 UTC and
    // the fraction of the second in 1/2^32.
    virtual void GetNtpTime(uint32_t& seconds, uint32_t& fraction);
    // One RTCP compound datagram from the client's RTCP port of stream.
    virtual void OnRtcpPacket(const uint8_t* data, size_t length, Stream& stream);

    // Binds a port pair for a client at peerAddress (an IP address text,
    // IPv6 with an optional "%scope"); false when the address does not parse
    // or no pair could be bound.
    bool Open(const std::string& channelId, const std::string& peerAddress);
    // count fresh stream entries.
    void innerInit(uint32_t count);
    void SetupStream(int32_t index, uint16_t rtpPort, uint16_t rtcpPort, const std::string& controlUrl);
    // index -1: every stream that is set up.
    void Play(int32_t index);
    void Stop();
    void Teardown();
    // The client asked something of the session (a keep-alive).
    void KeepAlive();
    bool IsDetached() const;
    std::string BuildRtpInfo(int32_t index) const;
    // The local RTP port; 0 when closed.
    uint16_t GetServerPort() const;
    const std::string& GetChannelId() const { return channelId_; }
    bool IsInitialized() const { return initialized_; }
    const std::vector<Stream>& Streams() const { return streams_; }

    // Packet builders for the RTP output; out holds at least the size.
    size_t BuildRtpHeader(const Stream& stream, uint32_t timestamp, uint8_t* out) const;
    size_t BuildRtcpSdes(const Stream& stream, uint8_t* out) const;
    size_t BuildRtcpSenderReport(const Stream& stream, uint32_t rtpTime, uint8_t* out);
    void CountSentPacket(Stream& stream, size_t bytes);

protected:
    // Sends one datagram to the stream's RTP (or RTCP) port of the client;
    // the handler runs on the engine thread after the send, never inside.
    void SendRtp(const Stream& stream, Packet packet, SendHandler done);
    void SendRtcp(const Stream& stream, Packet packet, SendHandler done);
    Stream* StreamAt(int32_t index);

    std::vector<Stream> streams_;

private:
    class Io;
    enum class Socket { kRtp, kRtcp };

    bool OpenSocket(Socket which);
    bool TryBind(Socket which, uint16_t port);
    void StartReceive(Socket which);
    void OnReceive(Socket which, int error, size_t length);
    void Send(Socket which, uint16_t port, Packet packet, SendHandler done);
    void ReleasePorts();
    void LogErrorDetect(const char* operation, uint32_t line = __builtin_LINE()) const;

    std::unique_ptr<Io> io_;
    std::string channelId_;
    uint16_t port_ = 0;  // the pair taken from the pool; 0 none
    int64_t lastActivity_ = 0;
    bool receiving_ = false;
    bool initialized_ = false;
};

}  // namespace core::entrance::rtl
