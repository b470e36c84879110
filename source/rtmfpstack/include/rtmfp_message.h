#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rtmfplib {

// A message of a flow: the bytes the user writes or the stack received. It
// owns itself; each holder drops its reference with release(), and the last
// release frees it.
class Message {
public:
    static Message* create(std::uint32_t id = 0);

    // Storage reserved at creation, so typical messages never reallocate.
    static constexpr std::size_t reserved_bytes = 10240;

    std::size_t size() const { return bytes_.size(); }
    // The number the stack reports in write notifications and cancels by.
    std::uint32_t id() const { return id_; }
    std::uint32_t number() const { return id_; }
    void set_number(std::uint32_t number) { id_ = number; }
    // The first byte; null when the message is empty.
    std::uint8_t* data() { return bytes_.empty() ? nullptr : bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    // Where a writer puts the bytes after resize; valid until the next one.
    std::uint8_t* buffer() { return bytes_.data(); }
    // Bytes added are 0.
    void resize(std::size_t size) { bytes_.resize(size); }
    // Room for size bytes in all, so that appending up to it never moves them.
    void reserve(std::size_t size) { bytes_.reserve(size); }
    // Adds count bytes at the end, without first zeroing their place.
    void append(const std::uint8_t* bytes, std::size_t count) { bytes_.insert(bytes_.end(), bytes, bytes + count); }

    void add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release();
    std::int32_t references() const { return refs_.load(std::memory_order_relaxed); }

private:
    explicit Message(std::uint32_t id) : id_(id) { bytes_.reserve(reserved_bytes); }
    ~Message() = default;

    std::vector<std::uint8_t> bytes_;
    std::uint32_t id_;
    std::atomic<std::int32_t> refs_{1};
};

}  // namespace rtmfplib
