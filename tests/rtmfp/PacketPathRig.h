#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Arena.h"
#include "Datadispatcher_Handler.h"
#include "Decrypt_Handler.h"
#include "Decryption.h"
#include "Encrypt_Handler.h"
#include "Encryption.h"
#include "IORecv_Handler.h"
#include "Merge_Handler.h"
#include "NetIO_Default_Terminal_Handler.h"
#include "NetIO_Handler.h"
#include "OpenSession.h"
#include "chunk_tasks.h"
#include "private_io.h"
#include "rtmfp_collection.h"
#include "rtmfp_queue.h"

namespace rtmfptest {

// A session as the packet path sees it, with keys of its own once given.
class PacketSession : public rtmfplib::impl::packet_session {
public:
    bool alive = true;
    bool initiator = true;
    std::unique_ptr<rtmfplib::Decryption> decrypt_keys;
    std::unique_ptr<rtmfplib::Encryption> encrypt_keys;
    std::unique_ptr<rtmfplib::OpenSession> open;
    rtmfplib::endpoint far;
    std::uint32_t far_sid = 0;
    rtmfplib::counted_ref<rtmfplib::Arena> arena_ref;
    std::uint64_t highest_sent = 0;

    bool is_alive() const override { return alive; }
    bool is_initiator() const override { return initiator; }
    rtmfplib::Decryption* decryption() override { return decrypt_keys.get(); }
    rtmfplib::Encryption* encryption() override { return encrypt_keys.get(); }
    rtmfplib::OpenSession* open_part() override { return open.get(); }
    rtmfplib::endpoint far_endpoint() const override { return far; }
    std::uint32_t far_session_id() const override { return far_sid; }
    rtmfplib::counted_ref<rtmfplib::Arena> arena() override { return arena_ref; }
    rtmfplib::chunk::sent_span sent_sequences(std::uint64_t) const override { return {0, highest_sent}; }
};

// A stage that takes every task of one kind, lets the test look at it, and
// gives it back.
template <class T>
class Sink : public rtmfplib::handler_t::handler_core {
public:
    Sink()
        : in(*this, [this](T& task) {
              if (on_task) on_task(task);
              ++count;
              return rtmfplib::handler_t::handled::finished;
          }) {}

    rtmfplib::handler_t::in_queue<T> in;
    std::function<void(T&)> on_task;
    int count = 0;
};

// The packet path of one end, wired as the core wires it: sockets, receive,
// decryption and dispatch on the way in; packing and encryption on the way
// out. The dispatcher's outputs end in sinks; the receive flows' sink can
// hand a packet back to the dispatcher.
class PacketPathRig {
public:
    PacketPathRig();
    ~PacketPathRig();

    // Sessions by local id.
    PacketSession& add_session(std::uint32_t sid);
    rtmfplib::Arena& add_arena();
    rtmfplib::counted_ref<rtmfplib::Arena> ref(rtmfplib::Arena& arena) { return arenas.ref(arena); }
    // Starts the receive chain of one family of an arena.
    void start_receiving(rtmfplib::Arena& arena, bool is_ipv6);
    // Hands a datagram to decryption as the receive stage would.
    void receive(const std::uint8_t* bytes, std::uint32_t size, rtmfplib::Arena* arena = nullptr);
    // Takes every sealed datagram instead of sending it.
    void capture_sent(std::function<void(rtmfplib::task::datagram_out&)> capture);
    std::uint32_t poll();

    // Where the packet path finds sessions by local id when set; else the
    // sessions added here.
    std::function<rtmfplib::counted_ref<rtmfplib::impl::packet_session>(std::uint32_t)> session_lookup;

    rtmfplib::impl::private_io io;
    // Sessions hold their arena: they go first.
    rtmfplib::collect::shadow_collection<rtmfplib::Arena> arenas;
    rtmfplib::collect::shadow_collection<rtmfplib::impl::packet_session> sessions;
    std::map<std::uint32_t, PacketSession*> by_sid;

    rtmfplib::impl::queue_st::cache_queue_alloc_singlethread_t<rtmfplib::task::datagram_in> datagram_in_pool;
    rtmfplib::impl::queue_st::cache_queue_alloc_singlethread_t<rtmfplib::task::workdata_in> workdata_in_pool;
    rtmfplib::impl::queue_st::cache_queue_alloc_singlethread_t<rtmfplib::task::datagram_out> datagram_out_pool;

    rtmfplib::impl::NetIO_Handler netio;
    rtmfplib::impl::IORecv_Handler iorecv;
    rtmfplib::impl::Decrypt_Handler decrypt;
    rtmfplib::impl::Datadispatcher_Handler dispatcher;
    rtmfplib::impl::Merge_Handler merge;
    rtmfplib::impl::Encrypt_Handler encrypt;
    rtmfplib::impl::NetIO_Default_Terminal_Handler terminal;

    Sink<rtmfplib::task::session> session_sink;
    Sink<rtmfplib::task::handshake_init> initiator_sink;
    Sink<rtmfplib::task::handshake_resp> responder_sink;
    Sink<rtmfplib::task::flowctrl> flowctrl_sink;
    Sink<rtmfplib::impl::recv_retry> retry_sink;
    Sink<rtmfplib::task::datagram_out> capture_sink;
    // The receive flows: take the packet, or with flows_take_back set, hand
    // it back to the dispatcher at the chunk behind the first flow chunk.
    rtmfplib::handler_t::handler_core flows;
    rtmfplib::handler_t::in_queue<rtmfplib::task::workdata_in> flows_in;
    rtmfplib::handler_t::queue_adapter<rtmfplib::task::workdata_in> flows_back;
    int flow_packets = 0;
    bool flows_hand_back = false;

    // Queues between the stages; a stage has one in-queue per task kind,
    // whoever pushes into it.
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::datagram_in> to_netio_receive{datagram_in_pool};
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::datagram_in> to_iorecv{datagram_in_pool};
    rtmfplib::impl::cache_single_element_queue_t<rtmfplib::task::datagram_in> to_decrypt{datagram_in_pool};
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::impl::recv_retry> to_retry_hosting;
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::workdata_in> to_dispatcher{workdata_in_pool};
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::workdata_in> to_flows{workdata_in_pool};
    rtmfplib::impl::cache_single_element_queue_t<rtmfplib::task::session> to_session;
    rtmfplib::impl::cache_single_element_queue_t<rtmfplib::task::handshake_init> to_initiator;
    rtmfplib::impl::cache_single_element_queue_t<rtmfplib::task::handshake_resp> to_responder;
    rtmfplib::impl::cache_single_element_queue_t<rtmfplib::task::flowctrl> to_flowctrl;
    rtmfplib::impl::cache_single_element_queue_t<rtmfplib::task::session> session_to_merge;
    rtmfplib::impl::single_element_queue_t<rtmfplib::task::handshake_out> handshake_to_merge;
    rtmfplib::impl::single_element_queue_t<rtmfplib::task::handshake_nosess_out> nosess_to_merge;
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::workdata_out> to_encrypt;
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::datagram_out> to_netio_send{datagram_out_pool};
    rtmfplib::impl::cache_queue_singlethread_t<rtmfplib::task::datagram_out> to_terminal{datagram_out_pool};
};

}  // namespace rtmfptest
