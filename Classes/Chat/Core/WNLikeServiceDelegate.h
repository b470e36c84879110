#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class UserInfo;
class WNLikeService;

// What the support websocket reports to its owner, on the main loop. Every
// method is optional.
class WNLikeServiceDelegate {
public:
    // Each team's running like total, by the text of its teamId.
    using CampLikes = std::map<std::string, int64_t>;

    virtual ~WNLikeServiceDelegate() = default;
    virtual void likeServiceDidConnected(WNLikeService& service) {}
    // user: the sender of the totals (none when the packet names nobody).
    virtual void likeServiceLikesInfoChanged(WNLikeService& service, const CampLikes& campLikes,
                                             const std::shared_ptr<UserInfo>& user) {}
    virtual void likeServiceOnlineUsersChanged(WNLikeService& service,
                                               const std::vector<std::shared_ptr<UserInfo>>& users,
                                               int64_t totalCount) {}
};
