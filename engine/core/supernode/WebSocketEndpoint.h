#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/common/LogLevel.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/WebSocketInput.h"
#include "engine/core/supernode/WebSocketMessageReader.h"
#include "engine/core/supernode/WebSocketOutput.h"

namespace json {
class Value;
}

namespace core::supernode {

// What the websocket client and the server's connection share once bytes
// have arrived or are to leave: the loop over received units (the
// handshake head, then frames joined into messages), the limits on what a
// peer may make us hold, and the send queue. Sockets stay with the two.
class WebSocketEndpoint {
public:
    // One final frame, binary or text. False, sending nothing, before the
    // handshake, or when the send queue is full.
    virtual bool Send(bool binary, const char* data, size_t size) = 0;
    bool Send(bool binary, const std::string& data) { return Send(binary, data.data(), data.size()); }
    // The compact JSON text of value in one text frame.
    bool SendJson(const json::Value& value);

    bool closed = false;
    bool handshakeDone = false;
    bool reading = false;  // a receive is outstanding

    // How a side words its log lines: its scope and the levels of a frame
    // refused for its length and of bytes dropped for a full queue.
    struct LogStyle {
        common::LogScope scope;
        common::LogLevel frameErrorLevel;
        common::LogLevel queueFullLevel;
        const char* writeWord;  // as the side has always spelt it in that line
    };

protected:
    explicit WebSocketEndpoint(const LogStyle& style) : style_(style) {}
    virtual ~WebSocketEndpoint() = default;

    // A receive completed: a failure is logged and ends the endpoint;
    // received bytes are taken unit by unit, then the next receive starts.
    void OnReceived(int errorCode, const std::string& errorText, size_t bytes);
    // Queues bytes and starts writing them; false (logged) when the send
    // queue is full and they were dropped.
    bool Write(const std::string& bytes);
    void ResetStreams(uint64_t maxMessageSize);

    // The head step before the handshake: the unit's size, 0 for more, -1
    // to close. It runs before the unit leaves the input.
    virtual int64_t HandshakeStep(const char* data, size_t size) = 0;
    // After the head step's unit left the input (and with its result).
    virtual void AfterHandshakeStep(int64_t result) {}
    // After the handshake, input may be dropped instead of read as frames.
    virtual bool DiscardsInput() const { return false; }
    virtual void DeliverMessage(const char* data, size_t size) = 0;
    virtual const std::string& LogTag() const = 0;
    virtual const std::string& PeerAddress() const = 0;
    // Socket-side steps of the two sides.
    virtual void DoRead() = 0;
    virtual void Flush() = 0;
    virtual void NoteActivity() = 0;
    // Closes the endpoint after a failure and tells whom it must.
    virtual void Fail() = 0;

    WebSocketInput input_;
    WebSocketMessageReader reader_;
    WebSocketOutput output_;

private:
    bool ProcessInput(bool& failed);
    int64_t DataStep();
    void LogFrameError() const;

    const LogStyle& style_;
};

}  // namespace core::supernode
