#pragma once
#include <memory>

#include "engine/logic/live/Channel.h"

namespace logic::live {

// The tests' way into a live channel's own figures and its refresh timer, as
// base::ChannelTestAccess is into the figures every channel has.
struct LiveChannelTestAccess {
    explicit LiveChannelTestAccess(Channel& channel) : live(channel.live_), liveTimer(channel.liveTimer_) {}

    Channel::LiveFigures& live;
    protocol::base::Timer& liveTimer;
};

inline LiveChannelTestAccess LiveInside(const std::shared_ptr<Channel>& channel) {
    return LiveChannelTestAccess(*channel);
}

}  // namespace logic::live
