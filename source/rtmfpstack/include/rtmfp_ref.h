#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

#include "rtmfp_assert.h"

namespace rtmfplib {

// The reference count of a live stack object (a session, an arena, a flow
// set). Tasks that concern the object hold a counted_ref to it; the owner
// checks the count before it lets the object go.
class ref_counter {
public:
    ref_counter() = default;
    ref_counter(const ref_counter&) = delete;
    ref_counter& operator=(const ref_counter&) = delete;
    ~ref_counter() {
        if (count_ != 0) LOG(WARNING) << "A object released with reference count " << count_;
    }

    void increment() { ++count_; }
    void decrement() {
        const std::int32_t cnt = count_;
        RTMFP_ASSERT(cnt > 0, "");
        --count_;
    }
    std::int32_t count() const { return count_; }

private:
    std::int32_t count_ = 0;
};

// A pair {object, its counter}: holding one keeps the count up by one.
template <class T>
class counted_ref {
public:
    counted_ref() = default;
    counted_ref(T* object, ref_counter* counter) : object_(object), counter_(counter) {
        if (counter_) counter_->increment();
    }
    counted_ref(const counted_ref& other) : counted_ref(other.object_, other.counter_) {}
    // A reference to an object as one of its bases (a session as the packet
    // path sees it) counts on the same counter.
    template <class U>
    requires(!std::is_same_v<U, T> && std::is_convertible_v<U*, T*>) counted_ref(const counted_ref<U>& other)
        : counted_ref(other.get(), other.counter()) {}
    counted_ref(counted_ref&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), counter_(std::exchange(other.counter_, nullptr)) {}
    counted_ref& operator=(counted_ref other) noexcept {
        std::swap(object_, other.object_);
        std::swap(counter_, other.counter_);
        return *this;
    }
    ~counted_ref() { reset(); }

    void reset() {
        if (counter_) counter_->decrement();
        object_ = nullptr;
        counter_ = nullptr;
    }

    T* get() const { return object_; }
    ref_counter* counter() const { return counter_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
    ref_counter* counter_ = nullptr;
};

}  // namespace rtmfplib
