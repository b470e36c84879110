#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Chat/Core/WNLikeServiceDelegate.h"

namespace fuzzsupport {

// A room that only counts what the support websocket tells it, so every
// total and user list a message gives is taken whole.
struct RoomTotals : WNLikeServiceDelegate {
    void likeServiceLikesInfoChanged(WNLikeService&, const CampLikes& likes,
                                     const std::shared_ptr<UserInfo>&) override {
        totals += likes.size();
    }
    void likeServiceOnlineUsersChanged(WNLikeService&, const std::vector<std::shared_ptr<UserInfo>>& users,
                                       int64_t) override {
        totals += users.size();
    }
    size_t totals = 0;
};

}  // namespace fuzzsupport
