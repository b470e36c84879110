#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Notification.h"

namespace foundation {

// Broadcasts named notifications to observers, synchronously on the posting
// thread, in the order the observers were added.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = uint64_t;

    static NotificationCenter& defaultCenter();

    // Block-style observer; an empty name observes every notification and a
    // non-null object only notifications from that sender.
    Token addObserver(const std::string& name, const void* object, Handler handler);
    // Selector-style observer, removed later by the observer's address.
    Token addObserver(const void* observer, const std::string& name, const void* object, Handler handler);

    void removeObserver(Token token);
    // Every registration of the observer; or only those for name (and object).
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name, const void* object = nullptr);

    void post(const Notification& notification);
    void post(const std::string& name, const void* object = nullptr, UserInfo userInfo = {});

    size_t observerCount() const;
    void resetForTesting();

private:
    struct Entry {
        Token token;
        const void* observer;
        std::string name;
        const void* object;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

}  // namespace foundation
