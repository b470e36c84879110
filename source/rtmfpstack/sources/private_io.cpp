#include "private_io.h"

#include <chrono>
#include <exception>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <glog/logging.h>

namespace rtmfplib::impl {

namespace {

using work_guard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

class asio_wait_timer : public wait_timer {
public:
    explicit asio_wait_timer(boost::asio::io_context& io) : timer_(std::make_shared<boost::asio::steady_timer>(io)) {}
    ~asio_wait_timer() override { timer_->cancel(); }

    void wait(std::uint32_t ms, std::function<void(bool)> done) override {
        timer_->expires_after(std::chrono::milliseconds(ms));
        // A completion that comes after the timer's owner went must not reach
        // into the owner.
        std::weak_ptr<boost::asio::steady_timer> alive = timer_;
        timer_->async_wait([alive, done = std::move(done)](const boost::system::error_code& error) {
            if (alive.expired()) return;
            done(!error);
        });
    }
    void cancel() override { timer_->cancel(); }

private:
    std::shared_ptr<boost::asio::steady_timer> timer_;
};

const char* reason_of(const std::exception* failure) { return failure ? failure->what() : "unknown exception"; }

void log_poll_failure(const std::exception* failure) {
    LOG(ERROR) << "Catch unexpected error in poll, reason: " << reason_of(failure);
}

std::size_t system_failure(int code, const char* text, std::int32_t& error) {
    error = code;
    LOG(ERROR) << "Encounter an system error: " << text;
    return 0;
}

}  // namespace

struct private_io::state {
    boost::asio::io_context io{1};
    std::optional<work_guard> working{boost::asio::make_work_guard(io)};
    std::vector<std::function<std::uint32_t()>> commits;
    std::vector<std::function<std::uint32_t()>> flushes;
};

boost::asio::io_context& io_context_of(private_io& io) { return io.state_->io; }

private_io::private_io() : state_(std::make_unique<state>()) {}

private_io::~private_io() = default;

void private_io::post(std::function<void()> fn) { boost::asio::post(state_->io, std::move(fn)); }

std::unique_ptr<wait_timer> private_io::make_timer() { return std::make_unique<asio_wait_timer>(state_->io); }

void private_io::add_commit(std::function<std::uint32_t()> commit) { state_->commits.push_back(std::move(commit)); }

void private_io::add_flush(std::function<std::uint32_t()> flush) { state_->flushes.push_back(std::move(flush)); }

namespace {

void run_contained(const std::vector<std::function<std::uint32_t()>>& steps) {
    for (auto& step : steps) {
        try {
            step();
        } catch (const std::exception& failure) {
            log_poll_failure(&failure);
        } catch (...) {
            log_poll_failure(nullptr);
        }
    }
}

}  // namespace

std::size_t private_io::poll(std::int32_t& error) {
    std::size_t ran = 0;
    for (;;) {
        try {
            ran += state_->io.poll();
            break;
        } catch (const boost::system::system_error& failure) {
            return system_failure(failure.code().value(), failure.what(), error);
        } catch (const std::system_error& failure) {
            return system_failure(failure.code().value(), failure.what(), error);
        } catch (const std::exception& failure) {
            // The completion that threw counts as run; the others still wait.
            ++ran;
            log_poll_failure(&failure);
        } catch (...) {
            ++ran;
            log_poll_failure(nullptr);
        }
    }
    if (ran != 0) run_contained(state_->commits);
    run_contained(state_->flushes);
    return ran;
}

std::size_t private_io::run_out() {
    state_->working.reset();
    std::size_t ran = 0;
    for (;;) {
        try {
            ran += state_->io.run();
            return ran;
        } catch (const std::exception& failure) {
            log_poll_failure(&failure);
        }
    }
}

}  // namespace rtmfplib::impl
