#include "Session.h"

#include <glog/logging.h>

#include "Decryption.h"
#include "Encryption.h"
#include "Handshake.h"
#include "OpenSession.h"
#include "RecvFlow.h"
#include "SendFlow.h"
#include "dh_exchange.h"
#include "session_timeouts.h"

namespace rtmfplib {
namespace {

std::uint32_t next_responder_sid() {
    static std::atomic<std::uint32_t> counter{1};
    return 2 * counter.fetch_add(1) + 1;
}

std::uint32_t checked_sid(std::uint32_t given, std::uint32_t responder_sid) {
    if (given == 0) return responder_sid != 0 ? responder_sid : next_responder_sid();
    LOG_IF(FATAL, (given & 1) != 0) << "Assert failed: (sid & 1) == 0";
    return given;
}

}  // namespace

Session::Session(const options& opts, const impl::clock_source& clock)
    : clock_(clock),
      sid_(checked_sid(opts.sid, opts.responder_sid)),
      initiator_(opts.sid != 0),
      by_url_(opts.by_url),
      target_(opts.target),
      host_(opts.host),
      port_(opts.port) {}

// The handshake refers to its session, so it goes first.
Session::~Session() { hs_.reset(); }

void Session::set_key_agreement(std::unique_ptr<dh_exchange> agreement) { key_agreement_ = std::move(agreement); }

void Session::set_hs(std::unique_ptr<Handshake> hs) { hs_ = std::move(hs); }

void Session::set_encryption(std::unique_ptr<Encryption> encryption) { encryption_ = std::move(encryption); }

void Session::set_decryption(std::unique_ptr<Decryption> decryption) { decryption_ = std::move(decryption); }

void Session::set_open_part(std::unique_ptr<OpenSession> open) { open_ = std::move(open); }

SendFlows& Session::send_set() {
    if (!send_flows_) send_flows_ = std::make_unique<SendFlows>(clock_);
    return *send_flows_;
}

RecvFlows& Session::recv_set() {
    if (!recv_flows_) recv_flows_ = std::make_unique<RecvFlows>();
    return *recv_flows_;
}

std::uint32_t Session::erto_ms() const { return open_ ? open_->erto() : 450; }

std::int32_t Session::srtt_ms() const { return open_ ? open_->srtt() : -1; }

std::uint32_t Session::least_rtt_ms() const { return open_ ? open_->least_rtt() : 0; }

std::int32_t Session::flows_timer_remaining_ms() const { return send_flows_ ? send_flows_->remaining_ms() : 0; }

chunk::sent_span Session::sent_sequences(std::uint64_t flow_id) const {
    const SendFlow* flow = send_flows_ ? send_flows_->find(flow_id) : nullptr;
    if (!flow) return {};
    return {flow->cumulative_ack(), flow->highest_sequence()};
}

void Session::close(std::int32_t reason) {
    close_reason_.store(reason);
    const std::int32_t now = state();
    if (now < S_OPEN) {
        set_state(S_OPEN_FAILED);
    } else if (reason == user_close_reason && (now == S_OPEN || now == S_OPENLINGER)) {
        LOG(INFO) << "Session " << sid_ << " is closed by user";
        set_state(S_NEARCLOSE);
        const auto& periods = stack_timeouts::values();
        if (open_) open_->set_periods(periods.close_resend_ms, periods.close_give_up_ms);
    } else {
        LOG(INFO) << "Session " << sid_ << " is closed";
        set_state(S_CLOSED);
    }
}

bool Session::notified_close() {
    const std::int32_t now = state();
    if (now != S_OPEN && now != S_OPENLINGER) return false;
    LOG(INFO) << "Session " << sid_ << " is notified to close";
    set_state(S_FARCLOSE_LINGER);
    const auto linger = stack_timeouts::values().farclose_linger_ms;
    if (open_) open_->set_periods(linger, linger);
    return true;
}

void Session::closed() {
    LOG(INFO) << "Session " << sid_ << " is closed";
    set_state(S_CLOSED);
}

bool Session::is_alive() const {
    const std::int32_t now = state();
    return now >= S_OPEN && now < S_CLOSED;
}

void Session::bind_interface(const Interface_Sess_Visitor* source) {
    if (!source) {
        iface_.reset();
    } else if (iface_) {
        iface_->assign(source);
    } else {
        iface_.reset(source->clone());
    }
}

bool Session::is_open() const { return state() == S_OPEN || state() == S_OPENLINGER; }

}  // namespace rtmfplib

namespace rtmfplib {

void Session::adopt_peer_tag() {
    const auto& id = by_url_ ? hs_->near_id() : hs_->far_id();
    hs_tag_.assign(id.begin(), id.end());
}

}  // namespace rtmfplib
