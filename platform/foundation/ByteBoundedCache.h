#pragma once
#include <cstdint>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace foundation {

// Values by key, at most capacity bytes of them in all, each value's bytes
// told when it is stored. Storing past the capacity lets go of the values
// used least recently first (a hit counts as a use). A value larger than the
// whole capacity is not kept, and the key's earlier value goes with it: the
// caller stored a newer one, so the old one must not be handed out again.
// Safe to use from any thread.
template <typename Value>
class ByteBoundedCache {
public:
    explicit ByteBoundedCache(uint64_t capacity) : capacity_(capacity) {}

    uint64_t capacity() const {
        std::lock_guard lock(mutex_);
        return capacity_;
    }
    // Lowering the capacity lets go of values at once.
    void setCapacity(uint64_t bytes) {
        std::lock_guard lock(mutex_);
        capacity_ = bytes;
        trimLocked();
    }

    std::optional<Value> find(const std::string& key) {
        std::lock_guard lock(mutex_);
        auto found = index_.find(key);
        if (found == index_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, found->second);
        return found->second->value;
    }

    void store(const std::string& key, Value value, uint64_t bytes) {
        std::lock_guard lock(mutex_);
        if (auto old = index_.find(key); old != index_.end()) eraseLocked(old->second);
        if (bytes > capacity_) return;
        order_.push_front({key, std::move(value), bytes});
        index_[key] = order_.begin();
        heldBytes_ += bytes;
        trimLocked();
    }

    void remove(const std::string& key) {
        std::lock_guard lock(mutex_);
        if (auto found = index_.find(key); found != index_.end()) eraseLocked(found->second);
    }

    void clear() {
        std::lock_guard lock(mutex_);
        order_.clear();
        index_.clear();
        heldBytes_ = 0;
    }

    uint64_t heldBytes() const {
        std::lock_guard lock(mutex_);
        return heldBytes_;
    }
    size_t count() const {
        std::lock_guard lock(mutex_);
        return order_.size();
    }

private:
    struct Entry {
        std::string key;
        Value value;
        uint64_t bytes;
    };
    using Order = std::list<Entry>;  // most recently used first

    void eraseLocked(typename Order::iterator entry) {
        heldBytes_ -= entry->bytes;
        index_.erase(entry->key);
        order_.erase(entry);
    }

    void trimLocked() {
        while (heldBytes_ > capacity_ && !order_.empty()) eraseLocked(std::prev(order_.end()));
    }

    mutable std::mutex mutex_;
    uint64_t capacity_;
    uint64_t heldBytes_ = 0;
    Order order_;
    std::unordered_map<std::string, typename Order::iterator> index_;
};

}  // namespace foundation
