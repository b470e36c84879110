#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "amfvalues.h"
#include "engine/protocol/rtmfp/PeerId.h"
#include "rtmfpclient.h"
#include "tests/engine/core/supernode/EngineTestLog.h"

namespace rtmfptest {

using protocol::rtmfp::PeerId;

// A peer id whose bytes are all n, and its text.
PeerId TestPeerId(uint8_t n);
std::string TestPeerHex(uint8_t n);

// What one send or call of a client object carried: the name and the AMF
// bytes of its values, as the client library puts them on the wire.
struct SentCall {
    std::string name;
    std::string values;
};

// Decodes values the way the client library's dispatcher does (AMF0, or
// AMF3 after the switch marker) into the handler's parameters and calls it.
// False when decoding failed; the handler is then not called.
bool DeliverCall(rtmfplib_client::farpeer_invoke_handler& handler, const std::string& values);

// AMF bytes of the given values as a send would write them.
std::string EncodeValues(unsigned count, const rtmfplib::amf::amf_type_base* const* values);

// The bytes of a "pipeprocess" call whose inner object fill makes, as a far
// peer sends them; cut drops that many bytes from the end of the inner
// object's encoding.
std::string PipeprocessCall(const std::function<void(rtmfplib::amf::amf_object&, rtmfplib::amf::amf_value_pool&)>& fill,
                            size_t cut = 0);
void PutHello(rtmfplib::amf::amf_object& inner, const std::string& clientType, const std::string& version);
// A far peer's first message from an accepted client.
std::string AcceptedHello();

class FakeStatistics : public rtmfplib_client::peer_statistics {
public:
    std::uint64_t round_trip_time() override { return 0; }
    const char* peer_address() override { return address.c_str(); }
    std::uint64_t bytes_sent() override { return 0; }
    std::uint64_t bytes_received() override { return 0; }
    std::uint64_t packets_sent() override { return 0; }
    std::uint64_t packets_received() override { return 0; }
    std::uint64_t packets_lost() override { return 0; }
    std::uint64_t packets_resent() override { return 0; }

    std::string address = "127.0.0.2:1935";
};

// A peer stream that records what the engine does with it. A stream can be
// joined to another one: what it sends is delivered to the other's handlers.
class FakePeerStream : public rtmfplib_client::peer_stream2 {
public:
    explicit FakePeerStream(const PeerId& id) : id(id) {}
    ~FakePeerStream() override = default;

    void release() override { released = true; }
    void set_event_handler(rtmfplib_client::net_status_event* handler) override { events = handler; }
    std::uint32_t state() override { return streamState; }
    const std::uint8_t* peer_id() override { return id.data(); }
    rtmfplib_client::peer_statistics* statistics() override { return &stats; }
    void play(const std::uint8_t* peer, const char* name, rtmfplib_client::server_connection*) override;
    void close(int) override {
        closed = true;
        handlers.clear();
        raw = nullptr;
    }
    void set_amf_version(std::uint32_t) override {}
    void register_handler(const char* name, rtmfplib_client::farpeer_invoke_handler* handler) override {
        handlers.emplace(name, handler);
    }
    void send(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) override;
    void unsupported_control(int) override {}
    void set_raw_handler(rtmfplib_client::rawmessage_handler* handler) override { raw = handler; }
    void send_raw(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length, const std::uint8_t* data) override;

    // Calls the handler registered under name with the values; false when
    // there is none or decoding failed.
    bool Receive(const std::string& name, const std::string& values);

    PeerId id;
    std::string playedName;
    bool played = false;
    bool released = false;
    bool closed = false;
    std::uint32_t streamState = 3;
    FakeStatistics stats;
    rtmfplib_client::net_status_event* events = nullptr;
    rtmfplib_client::rawmessage_handler* raw = nullptr;
    std::map<std::string, rtmfplib_client::farpeer_invoke_handler*> handlers;
    std::vector<SentCall> sent;
    struct RawSent {
        std::uint32_t timestamp;
        std::uint8_t type;
        std::string data;
    };
    std::vector<RawSent> rawSent;
    FakePeerStream* joined = nullptr;  // the far end, when the test joins two
};

class FakeListener : public rtmfplib_client::peer_listener {
public:
    ~FakeListener() override = default;
    void release() override { released = true; }
    void set_event_handler(rtmfplib_client::net_status_event* handler) override { events = handler; }
    void listen(const char* name, rtmfplib_client::server_connection*) override { listenedName = name; }
    rtmfplib_client::peer_stream2* accept() override { return nullptr; }

    std::string listenedName;
    bool released = false;
    rtmfplib_client::net_status_event* events = nullptr;
};

class FakeRtmfpClient;

class FakeServerConnection : public rtmfplib_client::server_connection {
public:
    explicit FakeServerConnection(FakeRtmfpClient& client) : client_(client) {}
    ~FakeServerConnection() override = default;

    void release() override { released = true; }
    void set_event_handler(rtmfplib_client::net_status_event* handler) override { events = handler; }
    void add_local_address(const char* address) override { localAddresses.push_back(address); }
    void set_lock(rtmfplib_client::client_lock*) override {}
    int connect(const char* target) override {
        url = target;
        return 0;
    }
    const std::uint8_t* local_peer_id() override { return connected ? ownId.data() : nullptr; }
    bool is_connected() override { return connected; }
    rtmfplib_client::peer_listener* create_listener() override;
    rtmfplib_client::peer_stream2* create_stream() override;
    void register_handler(const char* name, rtmfplib_client::farpeer_invoke_handler* handler) override {
        handlers.emplace(name, handler);
    }
    void call(const char* name, unsigned count, const rtmfplib::amf::amf_type_base* const* values) override {
        calls.push_back({name, EncodeValues(count, values)});
    }

    // The server accepted the connect command.
    void Accept();

    std::string url;
    bool connected = false;
    bool released = false;
    PeerId ownId = TestPeerId(0xEE);
    rtmfplib_client::net_status_event* events = nullptr;
    std::vector<std::string> localAddresses;
    std::map<std::string, rtmfplib_client::farpeer_invoke_handler*> handlers;
    std::vector<SentCall> calls;

private:
    FakeRtmfpClient& client_;
};

// Owns every fake client object the engine was handed; they outlive the
// manager under test, so releases after the manager's end are safe.
class FakeRtmfpClient {
public:
    rtmfplib_client::server_connection* MakeConnection();
    FakePeerStream* MakeStream(const PeerId& id);
    FakeListener* MakeListener();

    FakeServerConnection* connection() const { return connections.empty() ? nullptr : connections.back().get(); }
    // Streams on which the engine called play, in creation order.
    std::vector<FakePeerStream*> PlayedStreams() const;

    std::vector<std::unique_ptr<FakeServerConnection>> connections;
    std::vector<std::unique_ptr<FakePeerStream>> streams;
    std::vector<std::unique_ptr<FakeListener>> listeners;
};

// Collects the engine log's lines, at every level, for its lifetime.
class RtmfpLogLines {
public:
    RtmfpLogLines();
    ~RtmfpLogLines();
    bool Contains(const std::string& text) const;
    int CountOf(const std::string& text) const;

private:
    static void Collect(void* self, uint32_t level, const char* format, va_list arguments);
    supernodetest::QuietEngineLog quiet_;  // the log exists while lines are collected
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    uint32_t oldMask_;
};

}  // namespace rtmfptest
