#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace foundation {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const void* object,
                                                          Handler handler) {
    return addObserver(nullptr, name, object, std::move(handler));
}

NotificationCenter::Token NotificationCenter::addObserver(const void* observer, const std::string& name,
                                                          const void* object, Handler handler) {
    std::lock_guard lock(mutex_);
    Token token = nextToken_++;
    entries_.push_back({token, observer, name, object, std::make_shared<Handler>(std::move(handler))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void* observer) {
    if (!observer) return;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.observer == observer; });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name, const void* object) {
    if (!observer) return;
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) {
        return e.observer == observer && (name.empty() || e.name == name) && (!object || e.object == object);
    });
}

void NotificationCenter::post(const Notification& notification) {
    // Handlers run outside the lock, and one removed by an earlier handler
    // during this post is not called any more.
    std::vector<std::pair<Token, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& e : entries_) {
            if (!e.name.empty() && e.name != notification.name) continue;
            if (e.object && e.object != notification.object) continue;
            matching.emplace_back(e.token, e.handler);
        }
    }
    for (const auto& [matchedToken, handler] : matching) {
        const Token token = matchedToken;  // a structured binding cannot be captured portably
        {
            std::lock_guard lock(mutex_);
            bool alive =
                std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
            if (!alive) continue;
        }
        (*handler)(notification);
    }
}

void NotificationCenter::post(const std::string& name, const void* object, UserInfo userInfo) {
    post(Notification{name, object, std::move(userInfo), {}});
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void NotificationCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace foundation
