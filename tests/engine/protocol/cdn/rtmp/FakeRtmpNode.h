#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/protocol/cdn/rtmp/ChunkStream.h"

namespace protocoltest {

// A scripted RTMP node on a loopback port, on its own thread with blocking
// sockets: it takes one client through the handshake, answers connect and
// createStream, runs the script once play arrives, then records what the
// client sends until the connection ends.
class FakeRtmpNode {
public:
    struct Message {
        uint32_t chunkStreamId = 0;
        uint8_t typeId = 0;
        std::vector<uint8_t> payload;
    };
    using Script = std::function<void(FakeRtmpNode&)>;

    // createdStreamId: the number the node answers createStream with.
    explicit FakeRtmpNode(Script script, double createdStreamId = 1);
    ~FakeRtmpNode();
    FakeRtmpNode(const FakeRtmpNode&) = delete;
    FakeRtmpNode& operator=(const FakeRtmpNode&) = delete;

    std::string Url(const std::string& path = "/live/x") const;
    bool Playing() const { return playing_; }
    bool Ended() const { return ended_; }
    // The messages the client sent so far.
    std::vector<Message> Received() const;

    // For the script (the node's thread).
    void Send(uint32_t chunkStreamId, uint8_t typeId, uint32_t streamId, uint32_t timestamp,
              const std::vector<uint8_t>& payload);
    void SendRaw(const std::vector<uint8_t>& bytes);
    // Tells the client the node's chunk size and uses it from then on.
    void SetChunkSize(uint32_t size);
    void SendUserControl(const std::vector<uint8_t>& body) { Send(2, 4, 0, 0, body); }
    void CloseConnection();

    uint8_t serverVersion = 3;
    bool refuseConnect = false;

private:
    void Run();
    bool Handshake();
    bool ReadMessage(Message& message);
    void Answer(const Message& message);
    bool ReadSome();

    Script script_;
    double createdStreamId_;
    int listener_ = -1;
    int connection_ = -1;
    uint16_t port_ = 0;
    uint32_t chunkSize_ = 128;
    uint32_t clientChunkSize_ = 128;
    std::vector<uint8_t> input_;
    std::map<uint32_t, protocol::cdn::rtmp::ChunkStream> streams_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> ended_{false};
    mutable std::mutex lock_;
    std::vector<Message> received_;
    std::thread thread_;
};

// Big-endian helpers for building message bodies.
std::vector<uint8_t> BigEndian(std::initializer_list<std::pair<uint32_t, int>> fields);

}  // namespace protocoltest
