#include <glog/logging.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Core_Interface.h"
#include "Stack_Interface_Notify_Handler.h"
#include "handler_failure.h"
#include "rtmfpstack.h"
#include "stack_core_v1.h"
#include "stack_if_session.h"
#include "stack_if_v1.h"
#include "stack_registry.h"

namespace rtmfplib {
namespace stack_if::st {
namespace {

std::atomic<std::uint32_t> message_numbers{0};

class msg_alloc_impl : public Interface_Msg_Alloc {
public:
    explicit msg_alloc_impl(rtmfpstack& stack) : stack_(stack) {}
    Message* create_message() override { return stack_.create_message(); }

private:
    rtmfpstack& stack_;
};

// The stack object of version 1: the interface's queues and allocators
// joined to one core.
class v1 final : public rtmfpstack {
public:
    explicit v1(Core_Interface* core)
        : core_(core),
          msg_alloc_(*this),
          notify_handler_(notify_q_.fifo(), [this](std::uint32_t id) -> std::shared_ptr<Interface_Session> {
              return keep(stack_if_session_st_v1::create_responder(*task_q_, id));
          }) {
        if (!core_->init(&notify_q_)) return;
        core_->set_msg_alloc(msg_alloc_);
        task_q_ = &core_->get_task_q(task_alloc_);
    }

    ~v1() override {
        while (stack_async_op_task* n = notify_q_.fifo().pop()) notify_q_.alloc().free(n);
        // A session its user still holds must not reach the core's queue.
        std::lock_guard<std::mutex> lock(sessions_lock_);
        for (auto& session : sessions_)
            if (auto alive = session.lock()) alive->detach();
        core_->exit();
        core_.reset();
    }

    bool bound() const { return task_q_ != nullptr; }

    stack_interface_session* create_session() override {
        return keep(stack_if_session_st_v1::create_initiator(*task_q_)).get();
    }
    Message* create_message() override { return Message::create(message_numbers.fetch_add(1)); }

    std::uint64_t run(std::uint32_t* error) override {
        // Milliseconds to sleep after 0, 1, 2 ... idle passes in a row.
        static constexpr std::uint32_t idle_sleep_ms[] = {0, 1, 1, 1, 5, 5, 5, 5, 50};
        std::uint32_t idle = 0;
        std::uint64_t total = 0;
        do {
            const std::uint32_t n = poll(error);
            if (n != 0) {
                idle = 0;
                total += n;
            } else {
                if (idle_sleep_ms[idle] >= 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(idle_sleep_ms[idle]));
                if (idle <= 7) ++idle;
            }
        } while (*error == 0);
        return total;
    }

    std::uint32_t poll(std::uint32_t* error) override {
        *error = 0;
        if (is_stopped()) {
            *error = 4;
            return 0;
        }
        try {
            std::uint32_t n = process_tasks(error);
            std::int32_t core_error = 0;
            n += core_->poll(core_error);
            *error = static_cast<std::uint32_t>(core_error);
            return n;
        } catch (const handler_t::handler_failure&) {
            *error = 14;
            return 0;
        }
    }

    void stop() override { stopped_.store(1); }
    void restart() override { stopped_.store(0); }
    bool is_stopped() const override { return stopped_.load() != 0; }

    std::uint32_t process_tasks(std::uint32_t* error) override {
        *error = 0;
        return notify_handler_.process_tasks();
    }

    stack_interface_session* create_session(std::uint32_t session_id) override {
        return keep(stack_if_session_st_v1::create_responder(*task_q_, session_id)).get();
    }

private:
    // Sessions may be created on any thread.
    std::shared_ptr<stack_if_session_st_v1> keep(std::shared_ptr<stack_if_session_st_v1> session) {
        std::lock_guard<std::mutex> lock(sessions_lock_);
        std::erase_if(sessions_, [](const auto& s) { return s.expired(); });
        sessions_.push_back(session);
        return session;
    }

    std::mutex sessions_lock_;
    std::vector<std::weak_ptr<stack_if_session_st_v1>> sessions_;
    std::unique_ptr<Core_Interface> core_;
    std::atomic<std::int32_t> stopped_{0};
    stack_if_impl::notify_q_impl notify_q_;
    stack_if_impl::task_alloc_impl task_alloc_;
    msg_alloc_impl msg_alloc_;
    Interface_Task_Queue* task_q_ = nullptr;
    impl::Stack_Interface_Notify_Handler notify_handler_;
};

}  // namespace

rtmfpstack* create_interface(Core_Interface* core) {
    auto stack = std::make_unique<v1>(core);
    if (!stack->bound()) return nullptr;
    return stack.release();
}

}  // namespace stack_if::st

namespace {

impl::stack_registry& shipped_registry() {
    static impl::stack_registry& registry = []() -> impl::stack_registry& {
        auto& r = impl::stack_registry::instance();
        r.cores[0][0] = {1, &stack_core::create_core};
        r.interfaces[0][0][0] = {1, &stack_if::st::create_interface};
        return r;
    }();
    return registry;
}

}  // namespace

rtmfpstack* create_rtmfpstack(std::uint32_t* version, std::uint32_t* generation, std::uint32_t* mode) {
    const auto found = shipped_registry().select(*version, *generation, *mode);
    if (!found) return nullptr;
    return found->interface(found->core());
}

void destroy_rtmfpstack(rtmfpstack* stack) { delete stack; }

}  // namespace rtmfplib
