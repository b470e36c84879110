#include "QMMediaPlayerKit/Classes/Core/QMProviderAnswerMailbox.h"

#include <utility>

#include "platform/av/PlayerItem.h"

// An item let go here stops its media thread and joins it, so it leaves
// the lock first.

void QMProviderAnswerMailbox::put(Answer answer) {
    std::optional<Answer> released;
    std::lock_guard lock(mutex_);
    if (waiting_ && waiting_->ask > answer.ask) {
        released = std::move(answer);
    } else {
        released = std::exchange(waiting_, std::move(answer));
    }
}

std::optional<QMProviderAnswerMailbox::Answer> QMProviderAnswerMailbox::take(uint64_t ask) {
    std::lock_guard lock(mutex_);
    if (!waiting_ || waiting_->ask != ask) return std::nullopt;
    return std::exchange(waiting_, std::nullopt);
}

void QMProviderAnswerMailbox::clear() {
    std::optional<Answer> released;
    std::lock_guard lock(mutex_);
    released = std::exchange(waiting_, std::nullopt);
}
