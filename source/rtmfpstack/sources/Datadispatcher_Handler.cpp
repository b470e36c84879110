#include "Datadispatcher_Handler.h"

#include "Arena.h"
#include "OpenSession.h"
#include "byte_errors.h"
#include "handler_failure.h"
#include "rtmfp_parse.h"

namespace rtmfplib::impl {

namespace {

using handler_t::pending_task;

[[noreturn]] void fail_parse(const char* reason) { throw data_parse_fail(reason); }

// The mode a far end writes: the responder's mark on packets to the
// initiator, and the other way round.
std::uint8_t expected_mode(const packet_session& session) { return session.is_initiator() ? 2 : 1; }

// The highest sequence number an acknowledgement in body may name.
chunk::sent_span acknowledgeable(const task::workdata_in& packet, const byte_reader& body) {
    if (!packet.session) return {};
    byte_reader peek = body;
    return packet.session->sent_sequences(peek.read_vlu64());
}

}  // namespace

Datadispatcher_Handler::Datadispatcher_Handler()
    : packet_in(*this, [this](task::workdata_in& p) { return dispatch(p); }) {
    declare_outqueue(session_out);
    declare_outqueue(handshake_init_out);
    declare_outqueue(handshake_resp_out);
    declare_outqueue(flowctrl_out);
    declare_outqueue(flows_out);
}

byte_reader Datadispatcher_Handler::start_reading(task::workdata_in& packet) {
    byte_reader reader = parser::packet_reader(packet.data.data(), packet.length);
    if (packet.parse_current) {
        // Back from the receive flows: the header was read the first time.
        reader.seek_to(packet.parse_current, packet.parse_end);
        return reader;
    }
    packet_header header;
    parser::parse_header(reader, header);
    if (packet.session_id != 0 && packet.session && packet.session->is_alive()) {
        if (header.mode != expected_mode(*packet.session)) fail_parse("Mode not match");
        if (OpenSession* open = packet.session->open_part()) open->on_packet_header(header);
    }
    return reader;
}

handler_t::handled Datadispatcher_Handler::dispatch(task::workdata_in& packet) {
    try {
        byte_reader reader = start_reading(packet);
        for (;;) {
            packet.parse_current = reader.current();
            packet.parse_end = reader.end();
            std::uint8_t type = 0;
            const byte_reader body = parser::next_chunk(reader, type);
            if (type == 0) return handler_t::handled::finished;
            if (!route(packet, type, body)) return handler_t::handled::handed_on;
        }
    } catch (const parser::data_error& failure) {
        fail_parse(failure.what());
    } catch (const bit7var_overflow& failure) {
        fail_parse(failure.what());
    } catch (const reader_overbound& failure) {
        fail_parse(failure.what());
    }
}

bool Datadispatcher_Handler::route(task::workdata_in& packet, std::uint8_t type, const byte_reader& body) {
    switch (type) {
        case chunk::type_ping:
        case chunk::type_ping_reply:
        case chunk::type_session_close_request:
        case chunk::type_session_close_ack: to_session(packet, type, body); return true;
        case chunk::type_ihello:
        case chunk::type_iikeying:
        case chunk::type_forwarded_ihello: to_responder(packet, type, body); return true;
        case chunk::type_rhello:
        case chunk::type_redirect:
        case chunk::type_rikeying:
        case chunk::type_rhello_cookie_change: to_initiator(packet, type, body); return true;
        case chunk::type_ack_bitmap:
        case chunk::type_ack_ranges:
        case chunk::type_flow_exception: to_flow_control(packet, type, body); return true;
        case chunk::type_user_data:
        case chunk::type_next_user_data:
        case chunk::type_buffer_probe: flows_out.push(&packet); return false;
        default: fail_parse("unexpected chunk type");
    }
}

void Datadispatcher_Handler::to_session(task::workdata_in& packet, std::uint8_t type, const byte_reader& body) {
    pending_task<task::session> task(session_out);
    task->owner = packet.session;
    if (type == chunk::type_ping) {
        task->chunk = task::session_chunk::ping{};
        parser::parse_ping(body, std::get<task::session_chunk::ping>(task->chunk).message);
    } else if (type == chunk::type_ping_reply) {
        task->chunk = task::session_chunk::ping_reply{};
        parser::parse_ping(body, std::get<task::session_chunk::ping_reply>(task->chunk).message);
    } else if (type == chunk::type_session_close_request) {
        task->chunk = task::session_chunk::close_request{};
    } else {
        task->chunk = task::session_chunk::close_ack{};
    }
    task.push();
}

void Datadispatcher_Handler::to_responder(task::workdata_in& packet, std::uint8_t type, const byte_reader& body) {
    pending_task<task::handshake_resp> task(handshake_resp_out);
    task->peer = packet.peer;
    if (type == chunk::type_ihello) {
        task->arena = packet.arena;
        parser::parse_ihello(body, task->chunk.emplace<chunk::ihello>());
    } else if (type == chunk::type_iikeying) {
        task->arena = packet.arena;
        parser::parse_iikeying(body, task->chunk.emplace<chunk::iikeying>());
    } else {
        // Forwarded by a server: the reply goes out on that server session's
        // arena.
        if (packet.session) task->arena = packet.session->arena();
        parser::parse_forwarded_ihello(body, task->chunk.emplace<chunk::forwarded_ihello>());
    }
    if (!task->arena) fail_parse("No arena information: may be a wrong packet");
    task.push();
}

void Datadispatcher_Handler::to_initiator(task::workdata_in& packet, std::uint8_t type, const byte_reader& body) {
    pending_task<task::handshake_init> task(handshake_init_out);
    task->peer = packet.peer;
    task->arena = packet.arena;
    task->owner = packet.session;
    if (type == chunk::type_rhello)
        parser::parse_rhello(body, task->chunk.emplace<chunk::rhello>());
    else if (type == chunk::type_redirect)
        parser::parse_redirect(body, task->chunk.emplace<chunk::redirect>());
    else if (type == chunk::type_rikeying)
        parser::parse_rikeying(body, task->chunk.emplace<chunk::rikeying>());
    else
        task->chunk = task::cookie_change{};
    task.push();
}

void Datadispatcher_Handler::to_flow_control(task::workdata_in& packet, std::uint8_t type, const byte_reader& body) {
    pending_task<task::flowctrl> task(flowctrl_out);
    task->owner = packet.session;
    if (type == chunk::type_flow_exception) {
        parser::parse_flow_exception(body, task->chunk.emplace<chunk::flow_exception>());
    } else {
        const chunk::sent_span sent = acknowledgeable(packet, body);
        auto& ack = task->chunk.emplace<chunk::ack>();
        if (type == chunk::type_ack_bitmap)
            parser::parse_ack_bitmap(body, ack, sent.highest);
        else
            parser::parse_ack_ranges(body, ack, sent.highest, sent.acknowledged);
    }
    task.push();
}

}  // namespace rtmfplib::impl
