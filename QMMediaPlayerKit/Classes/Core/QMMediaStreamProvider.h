#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/NetError.h"

namespace av {
class PlayerItem;
}
class QMMediaPlayerItem;

// Turns a chosen quality into an item the AV player can play, and stops the
// stream again when the player gives it up.
class QMMediaStreamProvider {
public:
    // (error or none, the playable item or null when none could be made).
    using Completion =
        std::function<void(const std::optional<net::Error>& error, const std::shared_ptr<av::PlayerItem>& item)>;

    virtual ~QMMediaStreamProvider() = default;

    // timeshift: seconds back from the live edge, 0 or less for none.
    // parameter: extra query text appended to the scheduling URL as it is.
    // The completion runs on the calling thread before the call returns, and
    // not at all when the item has no preferred scheduling URL.
    virtual void loadPlayableItemWithMetadata(const std::shared_ptr<QMMediaPlayerItem>& item, int32_t timeshift,
                                              const std::optional<std::string>& parameter,
                                              const Completion& completion) = 0;
    virtual void cancelTasks() {}
};
