#include "tests/engine/protocol/rtmfp/FakeRtmfpClient.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "amf_io.h"
#include "amfvalues.h"
#include "byte_reader.h"
#include "engine/core/common/Log.h"

namespace rtmfptest {

using rtmfplib::amf::amf_type_base;

PeerId TestPeerId(uint8_t n) {
    PeerId id;
    id.fill(n);
    return id;
}

std::string TestPeerHex(uint8_t n) { return protocol::rtmfp::PeerIdToHex(TestPeerId(n)); }

std::string EncodeValues(unsigned count, const amf_type_base* const* values) {
    std::stringbuf out;
    rtmfplib::amf::amf_output output(out);
    for (unsigned i = 0; i < count; ++i) output.write(*values[i]);
    return out.str();
}

bool DeliverCall(rtmfplib_client::farpeer_invoke_handler& handler, const std::string& values) {
    std::unique_ptr<rtmfplib::amf::amf_value_pool> pool(rtmfplib::amf::amf_value_pool::create());
    amf_type_base* parameters[32] = {};
    const unsigned count = std::min(handler.param_count(), 32u);
    try {
        rtmfplib::byte_reader reader(reinterpret_cast<const uint8_t*>(values.data()),
                                     static_cast<uint32_t>(values.size()));
        rtmfplib::amf::amf_input input(reader);
        for (unsigned i = 0; i < count; ++i) {
            parameters[i] = handler.assign_param(i, pool.get());
            if (parameters[i] == nullptr) return false;
            if (input.skip_amf3_switch()) {
                parameters[i]->amf3_deserialize(reader);
            } else {
                parameters[i]->amf0_deserialize(reader);
            }
        }
        handler.f(count, parameters);
    } catch (const rtmfplib::amf::amf_fail_base&) {
        return false;
    } catch (const rtmfplib::reader_overbound&) {
        return false;
    } catch (const rtmfplib::bit7var_overflow&) {
        return false;
    }
    return true;
}

std::string PipeprocessCall(const std::function<void(rtmfplib::amf::amf_object&, rtmfplib::amf::amf_value_pool&)>& fill,
                            size_t cut) {
    rtmfplib::amf::amf_value_pool pool;
    rtmfplib::amf::amf_object inner(pool, true);
    fill(inner, pool);
    std::stringbuf encoded;
    rtmfplib::amf::amf_writer writer(encoded);
    writer.write(inner);
    std::string innerBytes = encoded.str();
    innerBytes.resize(innerBytes.size() - std::min(cut, innerBytes.size()));
    rtmfplib::amf::amf_value_pool outerPool;
    rtmfplib::amf::amf_byte_array data(outerPool, true);
    data.assign(reinterpret_cast<const uint8_t*>(innerBytes.data()), static_cast<uint32_t>(innerBytes.size()));
    rtmfplib::amf::amf_object outer(outerPool, true);
    outer.set_string("name", "1.1.1.1");
    outer.set_reference("data", data);
    outer.set_undefined("type");
    const rtmfplib::amf::amf_type_base* values[] = {&outer};
    return rtmfptest::EncodeValues(1, values);
}

void PutHello(rtmfplib::amf::amf_object& inner, const std::string& clientType, const std::string& version) {
    if (!clientType.empty()) inner.set_string("clientType", clientType);
    if (!version.empty()) inner.set_string("version", version);
    inner.set_string("playType", "VOD");
}

std::string AcceptedHello() {
    return PipeprocessCall(
        [](rtmfplib::amf::amf_object& inner, rtmfplib::amf::amf_value_pool&) { PutHello(inner, "box", "RVN-0.9.86"); });
}

void FakePeerStream::play(const std::uint8_t* peer, const char* name, rtmfplib_client::server_connection*) {
    id = protocol::rtmfp::PeerIdFromBytes(peer);
    playedName = name;
    played = true;
    streamState = 2;
}

void FakePeerStream::send(const char* name, unsigned count, const amf_type_base* const* values) {
    sent.push_back({name, EncodeValues(count, values)});
    if (joined != nullptr) joined->Receive(name, sent.back().values);
}

void FakePeerStream::send_raw(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length,
                              const std::uint8_t* data) {
    rawSent.push_back({timestamp, type, std::string(reinterpret_cast<const char*>(data), length)});
    if (joined != nullptr && joined->raw != nullptr) joined->raw->on_raw_message(timestamp, type, length, data);
}

bool FakePeerStream::Receive(const std::string& name, const std::string& values) {
    const auto found = handlers.find(name);
    return found != handlers.end() && DeliverCall(*found->second, values);
}

rtmfplib_client::peer_listener* FakeServerConnection::create_listener() {
    return connected ? client_.MakeListener() : nullptr;
}

rtmfplib_client::peer_stream2* FakeServerConnection::create_stream() {
    if (!connected) return nullptr;
    FakePeerStream* stream = client_.MakeStream(TestPeerId(0));
    stream->streamState = 0;
    return stream;
}

void FakeServerConnection::Accept() {
    connected = true;
    if (events != nullptr) events->on_server_connection(0);
}

rtmfplib_client::server_connection* FakeRtmfpClient::MakeConnection() {
    connections.push_back(std::make_unique<FakeServerConnection>(*this));
    return connections.back().get();
}

FakePeerStream* FakeRtmfpClient::MakeStream(const PeerId& id) {
    streams.push_back(std::make_unique<FakePeerStream>(id));
    return streams.back().get();
}

FakeListener* FakeRtmfpClient::MakeListener() {
    listeners.push_back(std::make_unique<FakeListener>());
    return listeners.back().get();
}

std::vector<FakePeerStream*> FakeRtmfpClient::PlayedStreams() const {
    std::vector<FakePeerStream*> played;
    for (const auto& stream : streams) {
        if (stream->played) played.push_back(stream.get());
    }
    return played;
}

RtmfpLogLines::RtmfpLogLines() {
    core::common::Log* log = core::common::Log::Instance();
    oldMask_ = log->SetLevelMask(0xFF);
    log->SetHook(&RtmfpLogLines::Collect, this);
}

RtmfpLogLines::~RtmfpLogLines() {
    core::common::Log* log = core::common::Log::Instance();
    log->SetHook(nullptr, nullptr);
    log->SetLevelMask(oldMask_);
}

void RtmfpLogLines::Collect(void* self, uint32_t, const char* format, va_list arguments) {
    char line[2048];
    vsnprintf(line, sizeof(line), format, arguments);
    auto* lines = static_cast<RtmfpLogLines*>(self);
    std::lock_guard<std::mutex> guard(lines->lock_);
    lines->lines_.emplace_back(line);
}

bool RtmfpLogLines::Contains(const std::string& text) const { return CountOf(text) > 0; }

int RtmfpLogLines::CountOf(const std::string& text) const {
    std::lock_guard<std::mutex> guard(lock_);
    int count = 0;
    for (const auto& line : lines_) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace rtmfptest
