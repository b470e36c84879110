#include "tests/engine/protocol/cdn/rtmp/FakeRtmpNode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/protocol/cdn/rtmp/Amf0Reader.h"
#include "engine/protocol/cdn/rtmp/Amf0Writer.h"
#include "engine/protocol/cdn/rtmp/ChunkEncoder.h"
#include "engine/protocol/cdn/rtmp/ChunkHeaderParser.h"
#include "engine/protocol/cdn/rtmp/RtmpMessage.h"

namespace protocoltest {

using namespace protocol::cdn::rtmp;

std::vector<uint8_t> BigEndian(std::initializer_list<std::pair<uint32_t, int>> fields) {
    std::vector<uint8_t> bytes;
    for (const auto& [value, size] : fields) {
        for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
    return bytes;
}

FakeRtmpNode::FakeRtmpNode(Script script, double createdStreamId)
    : script_(std::move(script)), createdStreamId_(createdStreamId) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

FakeRtmpNode::~FakeRtmpNode() {
    shutdown(listener_, SHUT_RDWR);
    CloseConnection();
    thread_.join();
    close(listener_);
}

std::string FakeRtmpNode::Url(const std::string& path) const {
    return "rtmp://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<FakeRtmpNode::Message> FakeRtmpNode::Received() const {
    std::lock_guard<std::mutex> guard(lock_);
    return received_;
}

void FakeRtmpNode::CloseConnection() {
    std::lock_guard<std::mutex> guard(lock_);
    if (connection_ >= 0) shutdown(connection_, SHUT_RDWR);
}

void FakeRtmpNode::SendRaw(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(connection_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

void FakeRtmpNode::Send(uint32_t chunkStreamId, uint8_t typeId, uint32_t streamId, uint32_t timestamp,
                        const std::vector<uint8_t>& payload) {
    RtmpMessage message;
    message.timestamp = timestamp;
    message.messageStreamId = streamId;
    message.typeId = typeId;
    message.length = static_cast<uint32_t>(payload.size());
    message.payload = payload.data();
    std::vector<uint8_t> bytes;
    ChunkEncoder(chunkSize_, chunkStreamId, 0).Encode(message, bytes, 0);
    SendRaw(bytes);
}

void FakeRtmpNode::SetChunkSize(uint32_t size) {
    Send(2, 1, 0, 0, BigEndian({{size, 4}}));
    chunkSize_ = size;
}

bool FakeRtmpNode::ReadSome() {
    uint8_t chunk[4096];
    const ssize_t n = recv(connection_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    input_.insert(input_.end(), chunk, chunk + n);
    return true;
}

bool FakeRtmpNode::Handshake() {
    while (input_.size() < 1537) {
        if (!ReadSome()) return false;
    }
    std::vector<uint8_t> reply(1 + 1536 + 1536, 0);
    reply[0] = serverVersion;
    SendRaw(reply);
    while (input_.size() < 1537 + 1536) {
        if (!ReadSome()) return false;
    }
    input_.erase(input_.begin(), input_.begin() + 1537 + 1536);
    return true;
}

// Decodes one whole message from a copy of the chunk stream states and keeps
// the result only when the message was complete.
bool FakeRtmpNode::ReadMessage(Message& message) {
    for (;;) {
        auto streams = streams_;
        for (auto& [id, copy] : streams) {
            if (copy.buffer) copy.buffer = std::make_shared<std::vector<uint8_t>>(*copy.buffer);
        }
        size_t position = 0;
        std::vector<uint8_t> payload;
        for (;;) {
            ChunkHeaderParser parser(input_.data() + position, input_.size() - position, clientChunkSize_);
            if (!parser.Complete()) break;
            ChunkStream& stream = streams[parser.ChunkStreamId()];
            parser.Parse(stream);
            if (!parser.Complete() || parser.HeaderBytes() < stream.chunkExtent) break;
            if (!stream.buffer) stream.buffer = std::make_shared<std::vector<uint8_t>>();
            const uint8_t* body = input_.data() + position + stream.payloadPosition;
            stream.buffer->insert(stream.buffer->end(), body, body + stream.chunkPayload);
            position += stream.chunkExtent;
            if (stream.remaining == 0) {
                message.chunkStreamId = parser.ChunkStreamId();
                message.typeId = stream.typeId;
                message.payload = *stream.buffer;
                stream.buffer->clear();
                streams_ = std::move(streams);
                input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(position));
                return true;
            }
        }
        if (!ReadSome()) return false;
    }
}

void FakeRtmpNode::Answer(const Message& message) {
    if (message.typeId != 20) return;
    Amf0Reader reader(message.payload.data(), message.payload.size());
    std::string name;
    double transaction = 0;
    if (!reader.ReadString(name) || !reader.ReadNumber(transaction)) return;
    std::vector<uint8_t> reply;
    Amf0Writer writer(reply);
    if (name == "connect") {
        writer.WriteString(refuseConnect ? "_error" : "_result");
        writer.WriteNumber(transaction);
        writer.BeginObject();
        writer.WritePropertyName("fmsVer");
        writer.WriteString("FMS/3,0,1,123");
        writer.EndObject();
        writer.BeginObject();
        writer.WritePropertyName("code");
        writer.WriteString(refuseConnect ? "NetConnection.Connect.Rejected" : "NetConnection.Connect.Success");
        writer.EndObject();
        Send(3, 20, 0, 0, reply);
    } else if (name == "createStream") {
        writer.WriteString("_result");
        writer.WriteNumber(transaction);
        writer.WriteNull();
        writer.WriteNumber(createdStreamId_);
        Send(3, 20, 0, 0, reply);
    } else if (name == "play") {
        playing_ = true;
        if (script_) script_(*this);
    }
}

void FakeRtmpNode::Run() {
    const int accepted = accept(listener_, nullptr, nullptr);
    if (accepted < 0) {
        ended_ = true;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        connection_ = accepted;
    }
    if (Handshake()) {
        Message message;
        while (ReadMessage(message)) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                received_.push_back(message);
            }
            Answer(message);
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        close(connection_);
        connection_ = -1;
    }
    ended_ = true;
}

}  // namespace protocoltest
