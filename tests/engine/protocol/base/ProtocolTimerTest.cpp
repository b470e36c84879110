#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/protocol/base/Manager.h"
#include "engine/protocol/base/Session.h"
#include "engine/protocol/base/Timer.h"
#include "platform/foundation/Asio.h"

namespace {

using protocol::base::Timer;

// Records every OnTimer call: (timer id, error).
class RecordingManager : public protocol::base::Manager {
public:
    explicit RecordingManager(boost::asio::io_context& io) : Manager(io, nullptr, nullptr, 3), timer(io) {}
    bool Open() override { return true; }
    bool Close() override { return true; }
    void OnTimer(int32_t timerId, Timer* fired, int error) override {
        EXPECT_EQ(fired, &timer);
        calls.push_back({timerId, error});
    }
    Timer timer;
    std::vector<std::pair<int32_t, int>> calls;
};

class RecordingSession : public protocol::base::Session {
public:
    RecordingSession(protocol::base::Manager* manager, boost::asio::io_context& io)
        : Session(manager, "peer"), timer(io) {}
    void OnTimer(int32_t timerId, Timer*, int error) override { calls.push_back({timerId, error}); }
    Timer timer;
    std::vector<std::pair<int32_t, int>> calls;
};

TEST(ProtocolTimer, ZeroOrNegativeDurationFiresAfterOneMillisecond) {
    boost::asio::io_context io;
    auto manager = std::make_shared<RecordingManager>(io);
    for (int64_t duration : {0, -5}) {
        manager->calls.clear();
        const auto start = std::chrono::steady_clock::now();
        manager->ScheduleTimer(7, manager->timer, duration);
        io.restart();
        io.run();
        ASSERT_EQ(manager->calls.size(), 1u);
        EXPECT_EQ(manager->calls[0], std::make_pair(7, 0));
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1));
    }
}

// A re-armed or cancelled wait calls nothing, as every engine timer.
TEST(ProtocolTimer, RearmedOrCancelledWaitIsNotCalled) {
    boost::asio::io_context io;
    auto manager = std::make_shared<RecordingManager>(io);
    manager->ScheduleTimer(1, manager->timer, 10000);
    manager->ScheduleTimer(2, manager->timer, 1);
    io.run();
    ASSERT_EQ(manager->calls.size(), 1u);
    EXPECT_EQ(manager->calls[0], std::make_pair(2, 0));

    manager->ScheduleTimer(3, manager->timer, 10000);
    manager->timer.Cancel();
    io.restart();
    io.run();
    EXPECT_EQ(manager->calls.size(), 1u);
}

// Counts its timer calls in a counter that outlives it.
class CountingSession : public protocol::base::Session {
public:
    CountingSession(protocol::base::Manager* manager, boost::asio::io_context& io, std::shared_ptr<int> calls)
        : Session(manager, "peer"), timer(io), calls(std::move(calls)) {}
    void OnTimer(int32_t, Timer*, int) override { ++*calls; }
    Timer timer;
    std::shared_ptr<int> calls;
};

TEST(ProtocolTimer, OwnerDestroyedBeforeTheTimerFiresIsNotCalled) {
    boost::asio::io_context io;
    auto manager = std::make_shared<RecordingManager>(io);
    auto calls = std::make_shared<int>(0);
    auto survivor = std::make_shared<CountingSession>(manager.get(), io, calls);
    auto doomed = std::make_shared<CountingSession>(manager.get(), io, calls);
    survivor->ScheduleTimer(1, survivor->timer, 5);
    doomed->ScheduleTimer(2, doomed->timer, 5);
    doomed.reset();
    io.run();
    EXPECT_EQ(*calls, 1);
}

TEST(ProtocolTimer, SessionTimerReachesTheSession) {
    boost::asio::io_context io;
    auto manager = std::make_shared<RecordingManager>(io);
    auto session = std::make_shared<RecordingSession>(manager.get(), io);
    session->ScheduleTimer(2, session->timer, 1);
    io.run();
    ASSERT_EQ(session->calls.size(), 1u);
    EXPECT_EQ(session->calls[0], std::make_pair(2, 0));
    EXPECT_TRUE(manager->calls.empty());
}

}  // namespace
