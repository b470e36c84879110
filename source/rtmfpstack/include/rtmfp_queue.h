#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "rtmfp_assert.h"

// Queues and pools that carry tasks between the stages of the stack. All of
// them are single-threaded: the thread that polls the stack owns them.
namespace rtmfplib {

namespace queue {

// A second task pushed into a queue with one slot, or a second task taken from
// an allocator that holds only one.
class queue_overflow : public std::runtime_error {
public:
    queue_overflow() : std::runtime_error("The queue is overflow") {}
};

}  // namespace queue

namespace impl {

// Gives a task back its default state. A task kind with a reset() member
// (one that holds something that must go back elsewhere) uses that.
template <class T>
void reset_task(T& task) {
    if constexpr (requires { task.reset(); })
        task.reset();
    else
        task = T{};
}

}  // namespace impl

// Where a queue's tasks come from and go back to. Every task returns to the
// allocator it was taken from.
template <class T>
class task_allocator {
public:
    virtual ~task_allocator() = default;
    virtual T* alloc() = 0;
    virtual void recycle(T* task) = 0;
};

// A queue of task pointers with the allocator its tasks belong to: its own
// (owned) or one shared with the queue of another stage, so a task handed from
// stage to stage still returns to the pool it came from.
template <class T>
class task_queue {
public:
    explicit task_queue(task_allocator<T>& allocator) : allocator_(&allocator) {}
    task_queue(const task_queue&) = delete;
    task_queue& operator=(const task_queue&) = delete;
    virtual ~task_queue() = default;

    virtual void push(T* task) = 0;
    virtual T* pop() = 0;
    virtual bool empty() const = 0;
    // A queue with one slot takes a second task only after its consumer ran.
    virtual bool single_slot() const { return false; }

    task_allocator<T>& allocator() const { return *allocator_; }
    void set_allocator(task_allocator<T>& allocator) { allocator_ = &allocator; }

protected:
    // Gives every task still queued back to its allocator; each queue kind
    // calls it from its own destructor, while its slots still exist.
    void recycle_held() {
        while (T* task = pop()) allocator_->recycle(task);
    }

private:
    task_allocator<T>* allocator_;
};

namespace impl {

// Growable array of pointers with a read index. Taking from the front costs
// nothing; the taken entries are dropped when the array empties, or when it
// reaches more than `compact_at` entries after something was taken.
template <class T>
class pointer_fifo {
public:
    explicit pointer_fifo(std::uint32_t compact_at) : compact_at_(compact_at) {}

    void append(T* p) {
        entries_.push_back(p);
        // Compacting on "more than" and not "exactly" keeps the array bounded
        // when nothing had been taken at the moment it crossed the limit.
        if (entries_.size() > compact_at_ && read_ > 0) {
            entries_.erase(entries_.begin(), entries_.begin() + read_);
            read_ = 0;
        }
    }
    T* take() {
        if (read_ == entries_.size()) return nullptr;
        T* p = entries_[read_++];
        if (read_ == entries_.size()) {
            entries_.clear();
            read_ = 0;
        }
        return p;
    }
    bool empty() const { return read_ == entries_.size(); }
    std::size_t stored() const { return entries_.size(); }
    std::uint32_t read_index() const { return read_; }

private:
    std::vector<T*> entries_;
    std::uint32_t read_ = 0;
    std::uint32_t compact_at_;
};

namespace queue_st {

// Pool of tasks of one kind: a free list in the same array-and-index form as
// the cache queue. It owns every task it ever made (tasks are freed with the
// pool, never before), so a task handed around the stages is never freed
// under a stage that holds it.
template <class T, std::uint32_t CacheSize = 10240>
class cache_queue_alloc_singlethread_t : public task_allocator<T> {
public:
    cache_queue_alloc_singlethread_t() : free_(CacheSize) {}

    T* alloc() override {
        if (T* task = free_.take()) return task;
        made_.push_back(std::make_unique<T>());
        return made_.back().get();
    }
    void recycle(T* task) override {
        reset_task(*task);
        free_.append(task);
    }

    std::size_t made() const { return made_.size(); }
    std::size_t free_count() const { return free_.stored() - free_.read_index(); }

private:
    pointer_fifo<T> free_;
    std::vector<std::unique_ptr<T>> made_;
};

}  // namespace queue_st

template <class T, std::uint32_t CacheSize>
std::unique_ptr<task_allocator<T>> own_pool() {
    return std::make_unique<queue_st::cache_queue_alloc_singlethread_t<T, CacheSize>>();
}

// First in, first out, unbounded: push never refuses.
template <class T, std::uint32_t CacheSize = 10240>
class cache_queue_singlethread_t : public task_queue<T> {
public:
    // Owns its pool.
    cache_queue_singlethread_t() : cache_queue_singlethread_t(own_pool<T, CacheSize>()) {}
    // Shares the pool of another queue of the same task kind.
    explicit cache_queue_singlethread_t(task_allocator<T>& shared) : task_queue<T>(shared), fifo_(CacheSize) {}
    ~cache_queue_singlethread_t() override { this->recycle_held(); }

    void push(T* task) override { fifo_.append(task); }
    T* pop() override { return fifo_.take(); }
    bool empty() const override { return fifo_.empty(); }

    std::size_t stored() const { return fifo_.stored(); }
    std::uint32_t read_index() const { return fifo_.read_index(); }

private:
    explicit cache_queue_singlethread_t(std::unique_ptr<task_allocator<T>> pool)
        : task_queue<T>(*pool), own_pool_(std::move(pool)), fifo_(CacheSize) {}

    std::unique_ptr<task_allocator<T>> own_pool_;
    pointer_fifo<T> fifo_;
};

// One slot; a push into an occupied slot raises queue_overflow.
template <class T>
class slot_queue : public task_queue<T> {
public:
    using task_queue<T>::task_queue;
    ~slot_queue() override { this->recycle_held(); }

    void push(T* task) override {
        if (slot_) throw queue::queue_overflow();
        slot_ = task;
    }
    T* pop() override { return std::exchange(slot_, nullptr); }
    bool empty() const override { return slot_ == nullptr; }
    bool single_slot() const override { return true; }

private:
    T* slot_ = nullptr;
};

}  // namespace impl

namespace alloc_scheme_def {

// Holds exactly one task, embedded. Taking it twice before it came back is
// refused with queue_overflow (a datagram with two chunks for one stage must
// not stop the process); giving back what it did not hand out is fatal.
template <class T>
class alloc_onlyone_impl : public task_allocator<T> {
public:
    T* alloc() override {
        if (b_alloced) throw queue::queue_overflow();
        b_alloced = true;
        return &obj;
    }
    void recycle(T* p) override {
        RTMFP_ASSERT(b_alloced, " Recycle an element not assigned by me");
        RTMFP_ASSERT(p == &obj, "");
        impl::reset_task(obj);
        b_alloced = false;
    }
    bool taken() const { return b_alloced; }

private:
    T obj{};
    bool b_alloced = false;
};

// Each task made new and deleted when given back.
template <class T>
class alloc_new : public task_allocator<T> {
public:
    T* alloc() override { return new T(); }
    void recycle(T* task) override { delete task; }
};

}  // namespace alloc_scheme_def

namespace impl {

// One slot with its one embedded task.
template <class T>
class single_element_queue_t : public slot_queue<T> {
public:
    single_element_queue_t() : slot_queue<T>(own_) {}
    ~single_element_queue_t() override { this->recycle_held(); }

private:
    alloc_scheme_def::alloc_onlyone_impl<T> own_;
};

// One slot, but its tasks come from a pool, so any number may exist at once.
template <class T, std::uint32_t CacheSize = 10240>
class cache_single_element_queue_t : public slot_queue<T> {
public:
    cache_single_element_queue_t() : cache_single_element_queue_t(own_pool<T, CacheSize>()) {}
    explicit cache_single_element_queue_t(task_allocator<T>& shared) : slot_queue<T>(shared) {}
    ~cache_single_element_queue_t() override { this->recycle_held(); }

private:
    explicit cache_single_element_queue_t(std::unique_ptr<task_allocator<T>> pool)
        : slot_queue<T>(*pool), own_pool_(std::move(pool)) {}

    std::unique_ptr<task_allocator<T>> own_pool_;
};

}  // namespace impl
}  // namespace rtmfplib
