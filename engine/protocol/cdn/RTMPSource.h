#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/supernode/Url.h"
#include "engine/protocol/cdn/rtmp/ChunkStream.h"

namespace boost::asio {
class io_context;
}
namespace logic::base {
class Media;
}

namespace protocol::cdn {

class RTMPSourceIo;

// Pulls one live stream from one node over RTMP and hands its metadata, audio
// and video to a media sink. Client role only: plain handshake, connect,
// window size, createStream, play, then chunk decoding for as long as the
// connection lasts. It never reconnects; every failure closes the socket, and
// the owner learns of it through IsConnected. Owned through a shared pointer;
// pending operations keep it alive. Engine thread only.
class RTMPSource : public std::enable_shared_from_this<RTMPSource> {
public:
    // Chunk sizes a node may announce: the protocol's 31 bits, never 0.
    static constexpr uint32_t kMaxChunkSize = 0x7FFFFFFF;
    static constexpr uint32_t kDefaultChunkSize = 128;
    static constexpr size_t kReadSize = 2048;
    // Chunk stream ids from 64 up that one node may use; real nodes use a
    // handful, and each one holds a message buffer.
    static constexpr size_t kMaxWideChunkStreams = 64;
    // The longest message a node may announce. A frame of a 4K stream at a
    // high rate stays within a few MiB; the format itself allows 16 MiB,
    // which per chunk stream would let one node hold gigabytes.
    static constexpr uint32_t kMaxMessageSize = 8 * 1024 * 1024;
    // Bytes of unfinished messages one node may leave over all its chunk
    // streams: two messages of the largest size.
    static constexpr size_t kMaxUnfinishedBytes = 2 * size_t{kMaxMessageSize};

    explicit RTMPSource(boost::asio::io_context& ioService);
    ~RTMPSource();
    RTMPSource(const RTMPSource&) = delete;
    RTMPSource& operator=(const RTMPSource&) = delete;

    // Starts resolving the URL's host. False for a null media or a URL whose
    // scheme is not rtmp.
    bool Init(logic::base::Media* media, const std::string& url);
    // Replaces the sink and returns the previous one; null detaches it, and
    // the source then closes at its next read.
    logic::base::Media* SetMedia(logic::base::Media* media);
    // The socket is open (connecting included).
    bool IsConnected() const;
    // The host's name is still being resolved: not connected, not failed.
    bool IsResolving() const;
    void Pause(bool pause);
    // Switches one sub-stream on (disable false) or off and tells the node.
    void UpdateSubstreamMask(uint32_t index, bool disable);

    // Bytes the read buffer holds (decoded or not); for watching its bound.
    size_t ReadBufferSize() const { return readBuffer_.size(); }
    // Bytes of messages begun and not yet complete, over all chunk streams.
    size_t UnfinishedBytes() const { return unfinishedBytes_; }
    uint32_t ChunkSize() const { return chunkSize_; }
    uint32_t StreamId() const { return streamId_; }

private:
    // Feeds received bytes straight to the decoder (the fuzz target).
    friend class RTMPSourceTestAccess;

    enum State : int {
        kResolving = 0,
        kConnecting,
        kAwaitingServerHello,  // S0 and S1
        kAwaitingServerEcho,   // S2
        kAwaitingConnectReply,
        kAwaitingCreateStreamReply,
        kStreaming,
        kFinished = -1,
    };
    using ReplyHandler = int (RTMPSource::*)(const std::string& name, const uint8_t* position, const uint8_t* end);

    void rawSessionProc();
    bool StepHandshake();
    void StartConnection();
    void Resolve();
    void OnResolve(int error);
    void Connect();
    void OnConnect(int error);
    void StartReading();
    void DoRead();
    void OnRead(int error, size_t bytes);
    void RecycleReadBuffer();
    void Close();
    // Gives back the read buffer and every chunk stream's partial message
    // once the connection has ended; the source object may live on.
    void ReleaseMemory();

    // From the media's pool, or a plain one once the media is gone.
    rtmp::PayloadBuffer FreshBuffer() const;
    void Send(const rtmp::PayloadBuffer& buffer);
    void OnWrite(int error);
    void SendMessage(uint32_t chunkStreamId, uint8_t typeId, uint32_t messageStreamId,
                     const std::vector<uint8_t>& payload);
    void SendConnect();
    void SendControl(uint8_t typeId, uint32_t value);
    void SendCreateStream();
    void SendPlay();
    void SendUserControl(uint16_t event, uint32_t value);

    void packetDecodeProc();
    bool DecodeChunk();
    // The chunk stream of an id, made on first use; null when the id would
    // grow the table past kMaxWideChunkStreams.
    rtmp::ChunkStream* StreamOf(uint32_t chunkStreamId);
    // The chunk stream of an id already in use, or null.
    rtmp::ChunkStream* FindStream(uint32_t chunkStreamId);
    // Throws RTMPCodecFail (logged) when the chunk just parsed on stream
    // would pass the message size or the connection's unfinished bytes.
    void CheckBudget(const rtmp::ChunkStream& stream, uint32_t chunkStreamId) const;
    void AppendPayload(rtmp::ChunkStream& stream, const uint8_t* begin, const uint8_t* end);
    void CompleteMessage(rtmp::ChunkStream& stream);
    void OnMessage(const rtmp::ChunkStream& stream, const rtmp::PayloadBuffer& message);
    void OnSetChunkSize(const std::vector<uint8_t>& body);
    void OnAbort(const std::vector<uint8_t>& body);
    void OnUserControl(const std::vector<uint8_t>& body);
    void OnSubStreamRange(const std::vector<uint8_t>& body);
    void OnMediaMessage(const rtmp::ChunkStream& stream, const rtmp::PayloadBuffer& message);
    void OnDataMessage(const std::vector<uint8_t>& body);
    void OnCommandMessage(const std::vector<uint8_t>& body);
    int OnConnectResult(const std::string& name, const uint8_t* position, const uint8_t* end);
    int OnCreateStreamResult(const std::string& name, const uint8_t* position, const uint8_t* end);

    std::unique_ptr<RTMPSourceIo> io_;
    State state_ = kResolving;
    bool resolving_ = false;

    std::vector<uint8_t> readBuffer_;
    uint64_t consumed_ = 0;
    uint64_t received_ = 0;
    uint64_t needed_ = 0;  // exact size of the next read; 0 takes what comes
    std::deque<rtmp::PayloadBuffer> pendingWrites_;
    bool writeIdle_ = true;

    std::array<rtmp::ChunkStream, 64> chunkStreams_;
    std::map<uint32_t, rtmp::ChunkStream> wideChunkStreams_;
    uint32_t chunkSize_ = kDefaultChunkSize;  // splits incoming and outgoing chunks
    uint32_t pendingBody_ = 0;
    size_t unfinishedBytes_ = 0;  // what the chunk streams' buffers hold
    uint32_t currentChunkStreamId_ = 0;

    int64_t pendingTransactionId_ = 0;
    ReplyHandler replyHandler_ = nullptr;
    int32_t replyResult_ = 0;  // 0 no reply yet, positive success, negative failure
    uint32_t streamId_ = 0;

    bool subStreamsEnabled_ = false;
    uint16_t subStreamMask_ = 0;
    uint16_t firstSubStreamId_ = 0;
    uint16_t lastSubStreamId_ = 0;
    uint32_t originalTimestampDelta_ = 0;

    logic::base::Media* media_ = nullptr;
    core::supernode::Url url_;
    std::string urlText_;
};

}  // namespace protocol::cdn
