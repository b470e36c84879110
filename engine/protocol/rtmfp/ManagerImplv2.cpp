#include "engine/protocol/rtmfp/ManagerImplv2.h"

#include <algorithm>

#include "amfvalues.h"
#include "engine/core/common/Clock.h"
#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/EventListener.h"
#include "engine/protocol/rtmfp/AmfFields.h"
#include "engine/protocol/rtmfp/Manager.h"
#include "platform/foundation/Asio.h"
#include "platform/foundation/Post.h"
#include "server_connection.h"

namespace protocol::rtmfp {

using core::supernode::Context;

using core::common::GetTickMicroseconds;
using namespace core::common::log_names;
using rtmfplib::amf::amf_array;
using rtmfplib::amf::amf_object;
using rtmfplib::amf::amf_type_base;
using rtmfplib::amf::amf_value_pool;

namespace {

constexpr core::common::LogScope kManagerImplv2Log{"protocol::rtmfp::ManagerImplv2"};

// The server's code of a play type: "vod" 1, live 2, anything else 0. The
// engine names live channels "liv"; "live" is the server's own word.
int32_t PlayTypeCode(const std::string& playType) {
    if (playType == "vod") return 1;
    if (playType == "live" || playType == "liv") return 2;
    return 0;
}

}  // namespace

ManagerImplv2::ManagerImplv2(Manager& owner)
    : ManagerImpl(owner), timer(owner.ioService), pool(amf_value_pool::create()) {}

ManagerImplv2::~ManagerImplv2() { timer.Cancel(); }

bool ManagerImplv2::init() {
    if (!ManagerImpl::init()) return false;
    if (owner.state != Manager::kStateIdle) LogOperationFailure("init");
    const std::string& server = owner.context().GetConnections().rtmfpServerHost;
    if (server.empty()) {
        kManagerImplv2Log(kLogWarning, "Rtmfpserver address not avaiable, manager v2 could not be inited");
        return false;
    }
    owner.state = Manager::kStateConnecting;
    kManagerImplv2Log(kLogTrace, "Rtmfpserver is: %s", server.c_str());
    if (run_server(server.c_str())) {
        request_time = GetTickMicroseconds();
        return true;
    }
    owner.state = Manager::kStateFailed;
    const std::shared_ptr<Manager> self = owner.SharedSelf();
    foundation::post(owner.ioService, [self] {
        if (self->listener) self->listener->onProtocolManagerOpen(self.get(), -1);
    });
    return true;
}

void ManagerImplv2::on_open() {
    if (owner.state != Manager::kStateConnecting) LogOperationFailure("on_open");
    owner.state = Manager::kStateOpen;
    connection->register_handler(kPeerListCall, this);
    const int64_t now = GetTickMicroseconds();
    owner.context().SetConnectedTime(Context::Server::kRtmfp, now - request_time);
    request_time = now;
    tick();
}

void ManagerImplv2::Fail() {
    if (owner.state == Manager::kStateFailed) return;
    owner.state = Manager::kStateFailed;
    if (owner.listener) owner.listener->onProtocolManagerOpen(&owner, -1);
}

void ManagerImplv2::tick() {
    const core::supernode::Context& context = owner.context();
    const auto& geo = context.GetGeo();
    int64_t interval =
        std::max<int64_t>(static_cast<int64_t>(context.GetTuning().p2pHeartbeatInterval) * 1000, kMinInterval);
    const uint8_t* own = connection ? connection->local_peer_id() : nullptr;
    const std::string& group = owner.meta().GetOrigin().p2pGroupId;
    if (group.empty() || own == nullptr) {
        kManagerImplv2Log(kLogError, "Invalid groupid or server connection");
        Fail();
        return;
    }
    pool->clear();
    amf_object info(*pool, true);
    info.set_string("streamId", group);
    info.set_string("peerId", PeerIdToHex(PeerIdFromBytes(own)));
    info.set_string("ver", context.GetSettings().moduleVersion);
    info.set_int("protocol", 1);
    info.set_int64("pos", context.PlayingPosition());
    info.set_int("isp", geo.geoIsp);
    info.set_string("country", geo.geoCountry);
    info.set_int("province", geo.geoProvince);
    info.set_int("city", geo.geoCity);
    info.set_int("tid", context.GetSettings().terminalType);
    if (!registered) {
        set_more_peer_info(info);
        registered = true;
        interval = kRegisterDelay;
    } else {
        const int32_t wanted = MaxPeers() - static_cast<int32_t>(fixed_sessions.size());
        if (wanted < 1) {
            interval *= 2;
        } else {
            if (request_time == 0) owner.context().SetConnectedTime(Context::Server::kGather, -1);
            request_time = GetTickMicroseconds();
            get_peer_list(info, std::min(2 * wanted, MaxPeers()));
        }
    }
    scheduled_delay = interval;
    ArmDiscoveryWait(timer, interval, [](ManagerImpl& variant) {
        if (auto* v2 = dynamic_cast<ManagerImplv2*>(&variant)) v2->on_tick_timer();
    });
}

void ManagerImplv2::on_tick_timer() { tick(); }

void ManagerImplv2::set_more_peer_info(amf_object& info) {
    info.set_int("playtype", PlayTypeCode(owner.context().GetSettings().playType));
    info.set_int("expect", 0);
    info.set_int("neighbors", 0);
    kManagerImplv2Log(kLogTrace, "Register to rtmfp server");
    const amf_type_base* values[] = {&info};
    connection->call("setMorePeerInfo", 1, values);
}

void ManagerImplv2::get_peer_list(amf_object& info, int32_t expected) {
    info.set_int("expect", expected);
    info.set_int("neighbors", static_cast<int32_t>(fixed_sessions.size()));
    kManagerImplv2Log(kLogTrace, "Request peerlist from server (expect %d)", expected);
    const amf_type_base* values[] = {&info};
    connection->call("getPeerList", 1, values);
}

amf_type_base* ManagerImplv2::assign_param(unsigned index, amf_value_pool* valuePool) {
    if (index != 0 || valuePool == nullptr) {
        LogOperationFailure("assign_param");
        return nullptr;
    }
    parameter = std::make_unique<amf_object>(*valuePool, false);
    return parameter.get();
}

void ManagerImplv2::f(unsigned count, amf_type_base** values) {
    if (count != 1 || values == nullptr || values[0] != parameter.get()) LogOperationFailure("f");
    if (!parameter || parameter->index == -1) return;
    const amf_object& answer = *parameter;
    const int32_t status = answer.require_int("status");
    if (status != 0) {
        std::string detail = "<no detail>";
        GetAmfString(answer, "detail", detail);
        kManagerImplv2Log(kLogError, "Server indicate error : [%d]%s", status, detail.c_str());
        return;
    }
    amf_array peers(*answer.pool, false);
    if (!GetAmfArray(answer, "peerlist", peers)) {
        kManagerImplv2Log(kLogError, "No valid peerlist item");
        return;
    }
    kManagerImplv2Log(kLogTrace, "Get peerlist from server: %d nodes", static_cast<int>(peers.length()));
    for (uint32_t i : AmfElementIndexes(peers, PeerListLimit())) {
        amf_object item(*answer.pool, false);
        if (!GetAmfObjectAt(peers, i, item)) {
            kManagerImplv2Log(kLogError, "Invalid peer item at %d", static_cast<int>(i));
            continue;
        }
        std::string id;
        if (!GetAmfString(item, "peerid", id) || id.empty()) {
            kManagerImplv2Log(kLogError, "Invalid peer id at %d", static_cast<int>(i));
            continue;
        }
        add_peer_id(id);
    }
    if (request_time != 0) {
        owner.context().SetConnectedTime(Context::Server::kGather, GetTickMicroseconds() - request_time);
    }
    request_time = 0;
}

}  // namespace protocol::rtmfp
