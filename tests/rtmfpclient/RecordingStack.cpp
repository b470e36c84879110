#include "tests/rtmfpclient/RecordingStack.h"

#include <cstdio>
#include <sstream>

#include "amf_io.h"
#include "messages.h"
#include "peer_stream.h"

namespace clienttest {

namespace amf = rtmfplib::amf;

std::uint32_t RecordingSession::connect(const char* to) {
    url = to;
    return 0;
}

std::uint32_t RecordingSession::connect_peer(stack_interface_session*, const std::uint8_t* far_peer_id) {
    ++connect_peer_calls;
    far.assign(far_peer_id, far_peer_id + 32);
    return 0;
}

std::uint32_t RecordingSession::write_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t kind) {
    if (!open) return rtmfplib::RESULT_WRONG_STATE;
    const std::uint8_t* data = message->data();
    written.push_back({flow_id, kind, bytes(data, data + message->size())});
    message->release();
    return 0;
}

std::vector<written_message> RecordingSession::on_flow(std::uint64_t flow_id) const {
    std::vector<written_message> found;
    for (const auto& message : written)
        if (message.flow_id == flow_id) found.push_back(message);
    return found;
}

rtmfplib::stack_interface_session* RecordingStack::create_session() {
    sessions.push_back(std::make_unique<RecordingSession>());
    return sessions.back().get();
}

namespace {

std::string stream_label(const EventLog& log, rtmfplib_client::peer_stream2* stream) {
    if (stream == nullptr) return "none";
    for (const auto& [known, name] : log.names)
        if (known == stream) return name;
    return "?";
}

}  // namespace

void EventLog::on_server_connection(int code) {
    if (lock && lock->held) lines.push_back("called under the lock");
    lines.push_back("server " + std::to_string(code));
}

void EventLog::on_peer_stream(rtmfplib_client::peer_stream2* stream, int code) {
    if (lock && lock->held) lines.push_back("called under the lock");
    reported.push_back(stream);
    lines.push_back("stream " + stream_label(*this, stream) + " " + std::to_string(code) + " state " +
                    std::to_string(stream->state()));
}

void EventLog::on_disconnected(rtmfplib_client::peer_stream2* stream, int code) {
    if (lock && lock->held) lines.push_back("called under the lock");
    lines.push_back("disconnected " + stream_label(*this, stream) + " " + std::to_string(code));
}

amf::amf_type_base* InvokeLog::assign_param(unsigned index, amf::amf_value_pool* pool) {
    switch (kinds_.at(index)) {
        case 's': values_.push_back(std::make_unique<amf::amf_string>(*pool, false)); break;
        case 'n': values_.push_back(std::make_unique<amf::amf_number>()); break;
        case 'b': values_.push_back(std::make_unique<amf::amf_bool>()); break;
        default: values_.push_back(std::make_unique<amf::amf_object>(*pool, false)); break;
    }
    return values_.back().get();
}

void InvokeLog::f(unsigned count, amf::amf_type_base** values) {
    std::string line;
    for (unsigned i = 0; i < count; ++i) {
        if (i > 0) line += "|";
        if (auto* text = dynamic_cast<amf::amf_string*>(values[i])) {
            line += text->get();
        } else if (auto* number = dynamic_cast<amf::amf_number*>(values[i])) {
            line += std::to_string(amf::number_to_int64(number->value));
        } else if (auto* flag = dynamic_cast<amf::amf_bool*>(values[i])) {
            line += flag->value ? "true" : "false";
        } else if (auto* object = dynamic_cast<amf::amf_object*>(values[i])) {
            std::string x;
            std::string code;
            object->get_string("x", x);
            object->get_string("code", code);
            line += code.empty() ? "{x:" + x + "}" : "{code:" + code + "}";
        }
    }
    calls.push_back(line);
    values_.clear();
}

void RawLog::on_raw_message(std::uint32_t timestamp, std::uint8_t type, std::uint32_t length,
                            const std::uint8_t* data) {
    messages.push_back(std::to_string(type) + " " + std::to_string(timestamp) + " " +
                       std::string(reinterpret_cast<const char*>(data), length));
}

rtmfplib::Message* message_of(const bytes& data) {
    rtmfplib::Message* message = rtmfplib::Message::create();
    message->resize(data.size());
    if (!data.empty()) std::copy(data.begin(), data.end(), message->buffer());
    return message;
}

bytes text_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

bytes cat(std::initializer_list<bytes> parts) {
    bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string hex(const bytes& data) {
    std::string text;
    char digits[4];
    for (std::uint8_t byte : data) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    if (!text.empty()) text.pop_back();
    return text;
}

namespace {

template <class Write>
bytes written_bytes(Write write) {
    std::stringbuf out;
    write(out);
    return text_bytes(out.str());
}

}  // namespace

bytes connect_result(const std::string& code, bool null_before_info, const std::string& name) {
    return written_bytes([&](std::streambuf& out) {
        rtmfplib::amf_message::amf_msg_type20 header;
        header.name = name;
        header.encode(out);
        if (null_before_info) amf::amf_null().amf0_serialize(out);
        amf::amf_value_pool pool;
        amf::amf_object info(pool, true);
        info.set_string("level", "status");
        info.set_string("code", code);
        info.amf0_serialize(out);
    });
}

bytes amf3_command(const std::string& name, const bytes& arguments, bool null_object) {
    return cat({written_bytes([&](std::streambuf& out) {
                    rtmfplib::amf_message::amf_msg_type17 header;
                    header.name = name;
                    header.encode(out);
                    if (null_object) amf::amf_null().amf0_serialize(out);
                }),
                arguments});
}

bytes amf3_data(const std::string& name, const bytes& arguments) {
    return cat({written_bytes([&](std::streambuf& out) {
                    rtmfplib::amf_message::amf_msg_type15 header;
                    header.name = name;
                    header.encode(out);
                }),
                arguments});
}

bytes amf0_string(const std::string& text) {
    return written_bytes([&](std::streambuf& out) { amf::amf0_string(text).amf0_serialize(out); });
}

bytes amf0_number(double value) {
    return written_bytes(
        [&](std::streambuf& out) { amf::amf_number(amf::wire_from_double(value)).amf0_serialize(out); });
}

bytes amf0_bool(bool value) {
    return written_bytes([&](std::streambuf& out) { amf::amf_bool(value).amf0_serialize(out); });
}

}  // namespace clienttest
