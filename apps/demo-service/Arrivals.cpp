#include "apps/demo-service/Arrivals.h"

#include <algorithm>

namespace demo {

// Pruned on every arrival, the list stays within the open connections.
void Arrivals::add(std::weak_ptr<Member> member) {
    forgetClosed();
    members_.push_back(std::move(member));
}

bool Arrivals::closeOldestWaiting() {
    forgetClosed();
    auto oldest = std::find_if(members_.begin(), members_.end(), [](const std::weak_ptr<Member>& member) {
        auto waiting = member.lock();
        return waiting && waiting->mayGiveWay();
    });
    if (oldest == members_.end()) return false;
    auto member = oldest->lock();
    members_.erase(oldest);
    member->close();
    return true;
}

void Arrivals::forgetClosed() {
    std::erase_if(members_, [](const std::weak_ptr<Member>& member) { return member.expired(); });
}

}  // namespace demo
