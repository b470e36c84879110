#include "tests/rtmfp/StackRig.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "private_io.h"
#include "stack_if_v1.h"
#include "tests/support/TestSupport.h"

namespace rtmfptest {

void EventRecorder::on_message(std::uint64_t flow_id, rtmfplib::Message* message, std::uint32_t) {
    messages.push_back({flow_id, std::string(reinterpret_cast<const char*>(message->data()), message->size())});
    message->release();
}

RendezvousProcess::RendezvousProcess() {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    const std::string script = (testsupport::sourceDir() / "tests/rtmfp/rendezvous.py").string();
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        // The system's interpreter starts in a fraction of the time a
        // version manager's shim takes on a loaded machine.
        execl("/usr/bin/python3", "python3", script.c_str(), "127.0.0.1", static_cast<char*>(nullptr));
        execlp("python3", "python3", script.c_str(), "127.0.0.1", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
    if (auto first = line_starting("port ", std::chrono::seconds(30)))
        port_ = static_cast<std::uint16_t>(std::stoi(first->substr(5)));
}

RendezvousProcess::~RendezvousProcess() {
    if (pid_ <= 0) return;
    if (paused_) resume();
    close(to_child_);  // the process ends when its input closes
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            close(from_child_);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(from_child_);
}

std::optional<std::string> RendezvousProcess::next_line(std::chrono::steady_clock::time_point give_up) {
    for (;;) {
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        // Past the time-out, what has already arrived is still read.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
        pollfd p{from_child_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0))) <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = read(from_child_, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

std::optional<std::string> RendezvousProcess::line_starting(const std::string& prefix,
                                                            std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    while (auto line = next_line(give_up)) {
        if (line->rfind(prefix, 0) == 0) return line;
    }
    return std::nullopt;
}

void RendezvousProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    if (write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ADD_FAILURE() << "no command";
}

void RendezvousProcess::pause() {
    kill(pid_, SIGSTOP);
    paused_ = true;
}

void RendezvousProcess::resume() {
    kill(pid_, SIGCONT);
    paused_ = false;
}

bool EventRecorder::on_incoming(const rtmfplib::stack_if::endpoint_record*, const std::uint8_t*,
                                rtmfplib::stack_interface_session* session) {
    incoming.push_back(session);
    if (incoming_events) session->set_event_handler(incoming_events);
    return incoming_events != nullptr;
}

StackPtr make_stack() {
    std::uint32_t version = 1, generation = 1, mode = 0;
    return StackPtr(rtmfplib::create_rtmfpstack(&version, &generation, &mode));
}

StackPtr make_stack(rtmfplib::stack_core::st::v1* core) {
    return StackPtr(rtmfplib::stack_if::st::create_interface(core));
}

bool poll_until(std::initializer_list<rtmfplib::rtmfpstack*> stacks, const std::function<bool()>& done,
                std::chrono::milliseconds timeout) {
    const auto give_up = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::uint32_t work = 0;
        for (auto* stack : stacks) {
            std::uint32_t error = 0;
            work += stack->poll(&error);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() > give_up) return false;
        if (work == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string hex(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    char digits[3];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        out += digits;
    }
    return out;
}

// One timer: a new wait supersedes the pending one, whose completion then
// comes with expired = false, as does a cancelled wait's.
class VirtualTime::timer : public rtmfplib::impl::wait_timer {
public:
    timer(VirtualTime& time, rtmfplib::impl::private_io& io)
        : time_(time), io_(io), slot_(std::make_shared<std::optional<pending>>()) {
        time_.timers_.push_back(slot_);
    }
    ~timer() override { cancel(); }

    void wait(std::uint32_t ms, std::function<void(bool)> done) override {
        cancel();
        *slot_ = pending{time_.clock_.now_ns() + std::int64_t{ms} * 1000000, std::move(done), &io_};
    }
    void cancel() override {
        if (!*slot_) return;
        io_.post([done = std::move((*slot_)->done)] { done(false); });
        slot_->reset();
    }

private:
    VirtualTime& time_;
    rtmfplib::impl::private_io& io_;
    std::shared_ptr<std::optional<pending>> slot_;
};

rtmfplib::stack_core::st::core_options VirtualTime::options() {
    rtmfplib::stack_core::st::core_options o;
    o.clock = &clock_;
    o.make_timer = [this](rtmfplib::impl::private_io& io) { return std::make_unique<timer>(*this, io); };
    return o;
}

bool VirtualTime::advance_to_next() {
    std::optional<std::int64_t> earliest;
    for (auto& slot : timers_)
        if (*slot && (!earliest || (*slot)->due_ns < *earliest)) earliest = (*slot)->due_ns;
    if (!earliest) return false;
    if (*earliest > clock_.now_ns()) clock_.advance_ms((*earliest - clock_.now_ns() + 999999) / 1000000);
    for (auto& slot : timers_) {
        if (!*slot || (*slot)->due_ns > clock_.now_ns()) continue;
        (*slot)->io->post([done = std::move((*slot)->done)] { done(true); });
        slot->reset();
    }
    return true;
}

}  // namespace rtmfptest
