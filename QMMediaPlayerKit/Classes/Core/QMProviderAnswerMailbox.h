#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/net/NetError.h"

namespace av {
class PlayerItem;
}

// Where a provider answer made off the main loop waits for the main loop to
// take it. The player owns the mailbox, so an answer whose main-loop turn
// never comes (the loop stopped at exit) goes with the player, and the
// item's media thread is joined then rather than left behind.
class QMProviderAnswerMailbox {
public:
    struct Answer {
        uint64_t ask = 0;
        std::optional<net::Error> error;
        std::shared_ptr<av::PlayerItem> playable;
    };

    // Keeps the newest ask's answer; an older one is let go.
    void put(Answer answer);
    // The answer of that ask, if it is the one waiting.
    std::optional<Answer> take(uint64_t ask);
    void clear();

private:
    std::mutex mutex_;
    std::optional<Answer> waiting_;
};
