#pragma once
#include <memory>

#include "engine/logic/base/Channel.h"

namespace logic::base {

// The tests' way into a channel's figures: every group by reference, so a
// test can arrange a state or check what a pass left behind.
struct ChannelTestAccess {
    explicit ChannelTestAccess(Channel& channel)
        : playUrl(channel.playUrl_),
          context(channel.context_),
          meta(channel.meta_),
          traffic(channel.traffic_),
          reportClient(channel.reportClient_),
          stats(channel.stats_.figures_),
          params(channel.params_),
          open(channel.open_),
          reply(channel.reply_),
          player(channel.player_),
          peers(channel.peers_),
          requestTimer(channel.requestTimer_),
          scheduleTimer(channel.scheduleTimer_) {}

    core::supernode::Url& playUrl;
    core::supernode::Context& context;
    core::supernode::MetaData& meta;
    tools::collector::ClientTraffic& traffic;
    std::shared_ptr<tools::collector::ReportClient>& reportClient;
    StatData::Figures& stats;
    Channel::Params& params;
    Channel::OpenFigures& open;
    Channel::Reply& reply;
    Channel::PlayerFigures& player;
    Channel::Peers& peers;
    protocol::base::Timer& requestTimer;
    protocol::base::Timer& scheduleTimer;
};

// The figures of the channel a (smart) pointer points to.
template <typename Pointer>
ChannelTestAccess Inside(const Pointer& channel) {
    return ChannelTestAccess(*channel);
}

}  // namespace logic::base
