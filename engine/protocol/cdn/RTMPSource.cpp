#include "engine/protocol/cdn/RTMPSource.h"

#include <cstring>

#include "engine/core/common/LogScope.h"
#include "engine/core/common/StringFormat.h"
#include "engine/core/media/Media.h"
#include "engine/protocol/cdn/RTMPSourceIo.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"
#include "platform/foundation/ThreadName.h"

namespace protocol::cdn {
namespace {

using namespace core::common;

constexpr LogScope kRTMPSourceLog("protocol::cdn::RTMPSource");
constexpr uint16_t kDefaultPort = 1935;
constexpr size_t kHandshakeSize = 1536;
constexpr uint8_t kRtmpVersion = 3;
constexpr uint32_t kAcknowledgementWindowBytes = 2500000;

}  // namespace

RTMPSource::RTMPSource(boost::asio::io_context& ioService) : io_(std::make_unique<RTMPSourceIo>(ioService)) {}

RTMPSource::~RTMPSource() = default;

bool RTMPSource::Init(logic::base::Media* media, const std::string& url) {
    media_ = media;
    if (media == nullptr) {
        kRTMPSourceLog(kLogError, "Media is NULL");
        return false;
    }
    kRTMPSourceLog(kLogInfo, "Init with url: %s", url.c_str());
    url_.Parse(url);
    urlText_ = url;
    if (url_.scheme != "rtmp") {
        kRTMPSourceLog(kLogError, "Unsupport protocol %s", url_.scheme.c_str());
        return false;
    }
    if (url_.port == 0) url_.port = kDefaultPort;
    state_ = kResolving;
    rawSessionProc();
    return true;
}

logic::base::Media* RTMPSource::SetMedia(logic::base::Media* media) {
    logic::base::Media* previous = media_;
    media_ = media;
    return previous;
}

bool RTMPSource::IsConnected() const { return io_->socket.is_open(); }

bool RTMPSource::IsResolving() const { return resolving_; }

// Each completion re-enters here and goes on from the saved state.
void RTMPSource::rawSessionProc() {
    if (media_ == nullptr) {
        kRTMPSourceLog(kLogError, "Media has become NULL");
        Close();
        return;
    }
    switch (state_) {
        case kResolving: Resolve(); return;
        case kConnecting: Connect(); return;
        case kAwaitingServerHello:
        case kAwaitingServerEcho:
            if (!StepHandshake()) return;
            StartConnection();
            [[fallthrough]];
        case kAwaitingConnectReply:
            packetDecodeProc();
            if (state_ == kFinished || replyResult_ == 0) return;
            if (replyResult_ < 0) return Close();
            pendingTransactionId_ = 2;
            replyHandler_ = &RTMPSource::OnCreateStreamResult;
            SendCreateStream();
            streamId_ = 0;
            originalTimestampDelta_ = 0;
            subStreamsEnabled_ = false;
            replyResult_ = 0;
            state_ = kAwaitingCreateStreamReply;
            [[fallthrough]];
        case kAwaitingCreateStreamReply: {
            packetDecodeProc();
            if (state_ == kFinished || replyResult_ == 0) return;
            if (replyResult_ < 0) return Close();
            pendingTransactionId_ = 0;
            SendPlay();
            static constexpr uint32_t kChannelIds[2] = {0, 64};
            media_->setChannels(2, kChannelIds);
            state_ = kStreaming;
            return;
        }
        case kStreaming: packetDecodeProc(); return;
        case kFinished: return;
    }
}

// True once S2 has been taken in; until then asks for the missing bytes.
bool RTMPSource::StepHandshake() {
    const uint64_t available = received_ - consumed_;
    if (state_ == kAwaitingServerHello) {
        if (available < kHandshakeSize + 1) {
            needed_ = kHandshakeSize + 1 - available;
            return false;
        }
        const uint8_t* hello = readBuffer_.data() + consumed_;
        if (hello[0] != kRtmpVersion) {
            kRTMPSourceLog(kLogError, "RTMP handshake Fail");
            Close();
            return false;
        }
        rtmp::PayloadBuffer echo = media_->assignPayLoadBuf();
        echo->assign(hello + 1, hello + 1 + kHandshakeSize);
        Send(echo);
        consumed_ += kHandshakeSize + 1;
        state_ = kAwaitingServerEcho;
        return StepHandshake();
    }
    if (available < kHandshakeSize) {
        needed_ = kHandshakeSize - available;
        return false;
    }
    consumed_ += kHandshakeSize;
    return true;
}

void RTMPSource::StartConnection() {
    chunkSize_ = kDefaultChunkSize;
    pendingBody_ = 0;
    pendingTransactionId_ = 1;
    replyHandler_ = &RTMPSource::OnConnectResult;
    SendConnect();
    SendControl(5, kAcknowledgementWindowBytes);
    replyResult_ = 0;
    state_ = kAwaitingConnectReply;
}

void RTMPSource::Resolve() {
    resolving_ = true;
    // The engine's first lookup starts Asio's resolver thread.
    foundation::ThreadNameScope resolverName("rvn-resolver");
    io_->resolver.async_resolve(url_.host, IntToString(url_.port),
                                [self = shared_from_this()](const boost::system::error_code& error,
                                                            boost::asio::ip::tcp::resolver::results_type results) {
                                    for (const auto& entry : results) self->io_->endpoints.push_back(entry.endpoint());
                                    self->OnResolve(error.value());
                                });
}

void RTMPSource::OnResolve(int error) {
    resolving_ = false;
    if (state_ == kFinished) return;
    if (error != 0 || io_->endpoints.empty()) {
        kRTMPSourceLog(kLogError, "Stream host resolve failed: %d", error);
        state_ = kFinished;
        return;
    }
    state_ = kConnecting;
    io_->nextEndpoint = 0;
    rawSessionProc();
}

void RTMPSource::Connect() {
    io_->socket.async_connect(
        io_->endpoints[io_->nextEndpoint],
        [self = shared_from_this()](const boost::system::error_code& error) { self->OnConnect(error.value()); });
}

void RTMPSource::OnConnect(int error) {
    if (state_ == kFinished) return;
    if (error != 0) {
        boost::system::error_code ignored;
        io_->socket.close(ignored);
        if (++io_->nextEndpoint < io_->endpoints.size()) return Connect();
        kRTMPSourceLog(kLogError, "Stream host connect failed: %d", error);
        state_ = kFinished;
        return;
    }
    io_->endpoints.clear();
    StartReading();
}

void RTMPSource::StartReading() {
    consumed_ = received_ = needed_ = 0;
    readBuffer_.clear();
    readBuffer_.reserve(kReadSize);
    pendingWrites_.clear();
    writeIdle_ = true;

    rtmp::PayloadBuffer hello = media_->assignPayLoadBuf();
    hello->assign(kHandshakeSize + 1, 0);
    (*hello)[0] = kRtmpVersion;
    Send(hello);
    state_ = kAwaitingServerHello;
    DoRead();
}

// An exact read when a message is waiting for its missing bytes, so that no
// byte of a following message is waited for; otherwise what arrives.
void RTMPSource::DoRead() {
    const size_t offset = static_cast<size_t>(received_);
    auto handler = [self = shared_from_this()](const boost::system::error_code& error, size_t bytes) {
        self->OnRead(error.value(), bytes);
    };
    if (needed_ > 0) {
        readBuffer_.resize(offset + needed_);
        boost::asio::async_read(io_->socket, boost::asio::buffer(readBuffer_.data() + offset, needed_),
                                std::move(handler));
        needed_ = 0;
        return;
    }
    readBuffer_.resize(offset + kReadSize);
    io_->socket.async_read_some(boost::asio::buffer(readBuffer_.data() + offset, kReadSize), std::move(handler));
}

void RTMPSource::OnRead(int error, size_t bytes) {
    if (state_ == kFinished) return;
    if (error != 0) {
        // The node closing the connection included: the socket is closed so
        // that the owner sees the session end.
        kRTMPSourceLog(kLogError, "Stream session fail: %d", error);
        Close();
        ReleaseMemory();
        return;
    }
    received_ += bytes;
    readBuffer_.resize(static_cast<size_t>(received_));
    rawSessionProc();
    if (state_ == kFinished) return ReleaseMemory();
    RecycleReadBuffer();
    DoRead();
}

// Decoding leaves at most a header's worth of bytes behind, so moving them to
// the front after every read keeps the buffer to one message and its chunk
// headers.
void RTMPSource::RecycleReadBuffer() {
    if (consumed_ == received_) {
        consumed_ = received_ = 0;
        readBuffer_.clear();
        return;
    }
    if (consumed_ == 0) return;
    readBuffer_.erase(readBuffer_.begin(), readBuffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    received_ -= consumed_;
    consumed_ = 0;
}

void RTMPSource::Close() {
    state_ = kFinished;
    boost::system::error_code ignored;
    io_->resolver.cancel();
    io_->socket.close(ignored);
}

// Closing happens inside the decoding loop too, which still works on the
// buffers; this runs once the loop is left.
void RTMPSource::ReleaseMemory() {
    std::vector<uint8_t>().swap(readBuffer_);
    consumed_ = received_ = needed_ = 0;
    pendingBody_ = 0;
    chunkStreams_.fill(rtmp::ChunkStream{});
    wideChunkStreams_.clear();
    unfinishedBytes_ = 0;
    pendingWrites_.clear();
}

void RTMPSource::Send(const rtmp::PayloadBuffer& buffer) {
    if (!writeIdle_) {
        pendingWrites_.push_back(buffer);
        return;
    }
    writeIdle_ = false;
    boost::asio::async_write(io_->socket, boost::asio::buffer(*buffer),
                             [self = shared_from_this(), buffer](const boost::system::error_code& error, size_t) {
                                 self->OnWrite(error.value());
                             });
}

void RTMPSource::OnWrite(int error) {
    writeIdle_ = true;
    if (error != 0) {
        kRTMPSourceLog(kLogTrace, "Write error: %d", error);
        return;
    }
    if (pendingWrites_.empty()) return;
    rtmp::PayloadBuffer next = std::move(pendingWrites_.front());
    pendingWrites_.pop_front();
    Send(next);
}

void RTMPSource::Pause(bool pause) {
    if (streamId_ == 0) {
        kRTMPSourceLog(kLogInfo, "Pause is called without avaiable stream");
        return;
    }
    kRTMPSourceLog(kLogInfo, "%s the stream", pause ? "Pause" : "Resume");
    std::vector<uint8_t> payload;
    rtmp::Amf0Writer writer(payload);
    writer.WriteString("pause");
    writer.WriteNumber(0);
    writer.WriteNull();
    writer.WriteBoolean(pause);
    writer.WriteNumber(0);
    SendMessage(8, 20, streamId_, payload);
}

void RTMPSource::UpdateSubstreamMask(uint32_t index, bool disable) {
    const uint32_t bit = 1u << (index % 32);
    uint32_t mask = subStreamMask_;
    mask = disable ? (mask & ~bit) : (mask | bit);
    subStreamMask_ = static_cast<uint16_t>(mask);
    kRTMPSourceLog(kLogInfo, "Substream mask is updated to : 0x%X", subStreamMask_);
    SendUserControl(71, subStreamMask_);
}

}  // namespace protocol::cdn
