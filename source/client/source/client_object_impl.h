#pragma once
#include <memory>
#include <utility>

#include "client_lock.h"
#include "net_status_event.h"

// What every client object shares: it owns itself through self_ref from its
// creation until release(), and reports to an event handler that release()
// detaches at once.
namespace rtmfplib_client {

template <class Impl, class Interface>
class client_object_impl : public Interface, public std::enable_shared_from_this<Impl> {
public:
    // The new object, owned by itself; the caller gets a plain pointer.
    template <class... Args>
    static Impl* create(Args&&... args) {
        std::shared_ptr<Impl> object(new Impl(std::forward<Args>(args)...));
        object->self_ref = object;
        return object.get();
    }

    void release() override {
        event_handler = nullptr;
        // The object may end with this reference; nothing of it is used after.
        auto last = std::move(self_ref);
    }
    void set_event_handler(net_status_event* handler) override { event_handler = handler; }

    net_status_event* current_event_handler() const { return event_handler; }
    client_lock* current_lock() const { return lock; }

protected:
    client_object_impl() = default;

    std::shared_ptr<Impl> self_ref;
    net_status_event* event_handler = nullptr;
    client_lock* lock = nullptr;
};

}  // namespace rtmfplib_client
