#include "platform/av/CallCenter.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace av {

// What an event on the telephony thread may touch after the centre is gone.
struct CallCenter::Shared {
    std::mutex mutex;
    Handler handler;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::weak_ptr<CallCenter::Shared>> centres;
    std::vector<Call> calls;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

foundation::DispatchQueue& telephonyQueue() {
    static foundation::DispatchQueue queue("com.korvanta.av.telephony");
    return queue;
}

}  // namespace

CallCenter::CallCenter() : shared_(std::make_shared<Shared>()) {
    std::lock_guard lock(registry().mutex);
    registry().centres.push_back(shared_);
}

CallCenter::~CallCenter() {
    std::lock_guard lock(shared_->mutex);
    shared_->handler = nullptr;
}

void CallCenter::setCallEventHandler(Handler handler) {
    std::lock_guard lock(shared_->mutex);
    shared_->handler = std::move(handler);
}

std::vector<Call> CallCenter::currentCalls() {
    std::lock_guard lock(registry().mutex);
    return registry().calls;
}

void CallCenter::raiseCallEvent(const Call& call) {
    std::vector<std::weak_ptr<Shared>> centres;
    {
        Registry& all = registry();
        std::lock_guard lock(all.mutex);
        std::erase_if(all.calls, [&](const Call& known) { return known.callID == call.callID; });
        if (call.callState != Call::kStateDisconnected) all.calls.push_back(call);
        std::erase_if(all.centres, [](const auto& centre) { return centre.expired(); });
        centres = all.centres;
    }
    telephonyQueue().async([centres, call] {
        for (const auto& weak : centres) {
            auto centre = weak.lock();
            if (!centre) continue;
            Handler handler;
            {
                std::lock_guard lock(centre->mutex);
                handler = centre->handler;
            }
            if (handler) handler(call);
        }
    });
}

void CallCenter::waitForDelivery() {
    telephonyQueue().sync([] {});
}

void CallCenter::resetForTesting() {
    waitForDelivery();
    std::lock_guard lock(registry().mutex);
    registry().calls.clear();
}

}  // namespace av
