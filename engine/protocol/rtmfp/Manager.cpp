#include "engine/protocol/rtmfp/Manager.h"

#include "engine/core/common/LogScope.h"
#include "engine/core/supernode/Context.h"
#include "engine/core/supernode/MetaData.h"
#include "engine/protocol/base/Pool.h"
#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/rtmfp/ManagerImplv1.h"
#include "engine/protocol/rtmfp/ManagerImplv2.h"
#include "server_connection.h"

namespace protocol::rtmfp {

using namespace core::common::log_names;

namespace {

constexpr core::common::LogScope kManagerLog{"protocol::rtmfp::Manager"};

}  // namespace

Manager::Manager(boost::asio::io_context& ioService, base::Pool* pool, base::EventListener* listener)
    : base::Manager(ioService, pool, listener, base::kProtocolRtmfp),
      connectionFactory(rtmfplib_client::create_server_connection) {}

// The variant goes first: its sessions and streams refer to this manager.
Manager::~Manager() { impl.reset(); }

core::supernode::Context& Manager::context() const { return pool->GetContext(); }

core::supernode::MetaData& Manager::meta() const { return pool->GetMeta(); }

const char* Manager::ChannelId() const { return pool->GetMeta().GetOrigin().channelId.c_str(); }

std::shared_ptr<Manager> Manager::SharedSelf() { return std::static_pointer_cast<Manager>(shared_from_this()); }

bool Manager::Open() {
    if (state != kStateIdle && state != kStateFailed) return false;
    state = kStateIdle;
    kManagerLog(kLogTrace, "open is called");
    if (context().GetSettings().rtmfpImplVersion >= 2) {
        impl.reset();
        impl = std::make_unique<ManagerImplv2>(*this);
        if (impl->init()) return true;
    }
    impl.reset();
    impl = std::make_unique<ManagerImplv1>(*this);
    return impl->init();
}

bool Manager::Close() {
    kManagerLog(kLogTrace, "close is called");
    impl.reset();
    state = kStateIdle;
    idText.clear();
    return true;
}

}  // namespace protocol::rtmfp
