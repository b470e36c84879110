#pragma once
#include <cstdint>
#include <memory>

#include "engine/protocol/base/Timer.h"
#include "engine/protocol/rtmfp/ManagerImpl.h"
#include "farpeer_invoke_handler.h"

namespace rtmfplib::amf {
class amf_object;
class amf_value_pool;
}  // namespace rtmfplib::amf

namespace protocol::rtmfp {

// Discovery through the RTMFP server itself: the manager registers with
// "setMorePeerInfo", asks with "getPeerList", and the server answers by
// calling "setPeerList". Engine thread only.
class ManagerImplv2 : public rtmfplib_client::farpeer_invoke_handler, public ManagerImpl {
public:
    static constexpr int64_t kMinInterval = 30000;   // ms between requests
    static constexpr int64_t kRegisterDelay = 1000;  // ms from registering to the first request
    static constexpr const char* kPeerListCall = "setPeerList";

    explicit ManagerImplv2(Manager& owner);
    ~ManagerImplv2() override;

    unsigned param_count() override { return 1; }
    rtmfplib::amf::amf_type_base* assign_param(unsigned index, rtmfplib::amf::amf_value_pool* pool) override;
    void f(unsigned count, rtmfplib::amf::amf_type_base** values) override;
    void on_open() override;
    bool init() override;

    void tick();
    // The wait armed by tick ended (a cancelled wait makes no call).
    void on_tick_timer();
    void set_more_peer_info(rtmfplib::amf::amf_object& info);
    void get_peer_list(rtmfplib::amf::amf_object& info, int32_t expected);

    base::Timer timer;
    bool registered = false;
    std::unique_ptr<rtmfplib::amf::amf_object> parameter;
    std::unique_ptr<rtmfplib::amf::amf_value_pool> pool;
    int64_t scheduled_delay = -1;  // ms of the wait armed last; -1 none yet

private:
    void Fail();
};

}  // namespace protocol::rtmfp
