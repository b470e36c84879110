#include "tests/rtmfp/RtmfpTestSupport.h"

#include "log_rate.h"

namespace rtmfptest {

rtmfplib::endpoint loopback(std::uint16_t port, std::uint32_t host) {
    rtmfplib::endpoint ep;
    ep.set_ipv4(host);
    ep.port = port;
    return ep;
}

LogRecorder::LogRecorder() {
    rtmfplib::impl::log_rate::restart_all();
    rtmfplib::set_log_sink(this);
}

LogRecorder::~LogRecorder() { rtmfplib::remove_log_sink(this); }

void LogRecorder::on_log(std::uint32_t level, const char* text, std::int32_t length) {
    std::lock_guard lock(mutex_);
    lines_.push_back({level, std::string(text, static_cast<std::size_t>(length))});
}

std::vector<LogRecorder::line> LogRecorder::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::vector<LogRecorder::line> LogRecorder::containing(const std::string& text) const {
    std::vector<line> found;
    for (const line& l : lines())
        if (l.text.find(text) != std::string::npos) found.push_back(l);
    return found;
}

void LogRecorder::clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
}

void ManualTimer::wait(std::uint32_t ms, std::function<void(bool)> done) {
    if (r_.pending) r_.superseded.push_back(std::move(r_.pending));
    r_.waits.push_back(ms);
    r_.pending = std::move(done);
}

void ManualTimer::cancel() {
    ++r_.cancels;
    if (r_.pending) r_.superseded.push_back(std::move(r_.pending));
    r_.pending = nullptr;
}

void flush(ManualTimer::record& timer) {
    auto superseded = std::move(timer.superseded);
    timer.superseded.clear();
    for (auto& done : superseded) done(false);
}

bool expire(ManualTimer::record& timer) {
    flush(timer);
    if (!timer.pending) return false;
    auto done = std::move(timer.pending);
    timer.pending = nullptr;
    done(true);
    return true;
}

}  // namespace rtmfptest
