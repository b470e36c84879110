#include "engine/protocol/base/Manager.h"

#include "engine/protocol/base/ProtocolType.h"
#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/Timer.h"

namespace protocol::base {

Manager::Manager(boost::asio::io_context& ioService, Pool* pool, EventListener* listener, int32_t protocolType)
    : ioService(ioService), pool(pool), listener(listener), protocolType(protocolType) {}

Manager::~Manager() = default;

void Manager::OnTimer(int32_t timerId, Timer* timer, int error) {}

void Manager::SetMaxPeers(int32_t count) { maxPeers = count; }

bool Manager::IsCdn() const { return protocolType == kProtocolCdn; }

void Manager::ScheduleTimer(int32_t timerId, Timer& timer, int64_t milliseconds) {
    timer.ArmFor(*this, milliseconds, [timerId, &timer](Manager& self) { self.OnTimer(timerId, &timer, 0); });
}

const char* Manager::GetProtocolName() const { return base::GetProtocolName(protocolType); }

}  // namespace protocol::base
