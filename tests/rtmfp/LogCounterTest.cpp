#include "LogCounter.h"

#include <glog/logging.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Congestion_Control.h"

using rtmfplib::impl::ccc::v1;

namespace {

// The peer tool's counter, installed as the stack's log sink with the
// congestion window's lines let through; it keeps every line it was given.
class InstalledLogCounter : public LogCounter {
public:
    InstalledLogCounter() {
        rtmfplib::set_log_sink(this);
        FLAGS_v = 1;
    }
    ~InstalledLogCounter() override {
        rtmfplib::remove_log_sink(this);
        FLAGS_v = verbosity_;
    }
    void on_log(std::uint32_t level, const char* text, std::int32_t length) override {
        lines.emplace_back(text, static_cast<std::size_t>(length));
        LogCounter::on_log(level, text, length);
    }
    std::size_t lines_containing(const std::string& part) const {
        std::size_t n = 0;
        for (const std::string& line : lines) n += line.find(part) != std::string::npos;
        return n;
    }

    std::vector<std::string> lines;

private:
    int verbosity_ = FLAGS_v;
};

}  // namespace

// The window's own log lines, as the peer tool reads them: the line that
// tells where slow start ended begins with the time-out's text, and counted
// as a time-out it made a run with none look like one that backed off.
TEST(PeerLogCounter, CountsTheWindowsTimeOutsAndNotTheEndOfSlowStart) {
    struct row {
        const char* what;
        std::function<void(v1&)> events;
        std::size_t slow_start_ends;
        std::uint64_t backoffs;
    };
    const row rows[] = {
        {"slow start ends, no time-out", [](v1& c) { c.on_round_trip_rising(); }, 1, 0},
        {"a time-out", [](v1& c) { c.on_timeout(); }, 0, 1},
        {"slow start ends, then a time-out",
         [](v1& c) {
             c.on_round_trip_rising();
             c.on_timeout();
         },
         1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        v1 window;
        while (window.window() < 32) window.on_ack(window.window());
        InstalledLogCounter counter;
        r.events(window);
        EXPECT_EQ(counter.lines_containing("ccc slow start ends at 32"), r.slow_start_ends);
        EXPECT_EQ(counter.backoffs, r.backoffs);
    }
}
