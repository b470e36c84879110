#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "engine/protocol/rtmfp/RtmfpStackCore.h"
#include "platform/foundation/Asio.h"
#include "rtmfpstack.h"

using protocol::rtmfp::RtmfpStackCore;

namespace {

// What the test stacks share with the test.
struct StackRecord {
    int made = 0;
    int polls = 0;
    int destroyed = 0;
    bool stopped = false;
    // The pass with this number throws.
    int throwAt = -1;
};

// A stack that only counts what the bridge does with it.
class CountingStack : public rtmfplib::rtmfpstack {
public:
    explicit CountingStack(StackRecord& r) : r_(r) { ++r_.made; }
    ~CountingStack() override { ++r_.destroyed; }

    rtmfplib::stack_interface_session* create_session() override { return nullptr; }
    rtmfplib::Message* create_message() override { return nullptr; }
    std::uint64_t run(std::uint32_t*) override { return 0; }
    std::uint32_t poll(std::uint32_t* error) override {
        *error = 0;
        if (r_.stopped) {
            *error = 4;
            return 0;
        }
        if (++r_.polls == r_.throwAt) throw std::runtime_error("a stage failed");
        return 0;
    }
    void stop() override { r_.stopped = true; }
    void restart() override { r_.stopped = false; }
    bool is_stopped() const override { return r_.stopped; }
    std::uint32_t process_tasks(std::uint32_t*) override { return 0; }
    rtmfplib::stack_interface_session* create_session(std::uint32_t) override { return nullptr; }

private:
    StackRecord& r_;
};

bool RunUntil(boost::asio::io_context& io, const std::function<bool()>& done,
              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto giveUp = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

TEST(RtmfpStackCore, ManagersShareOneStackWhosePollingEndsAfterTheLastHolderAndALaterOneGetsANewStack) {
    boost::asio::io_context io;
    StackRecord record;
    auto make = [&] { return new CountingStack(record); };
    auto first = RtmfpStackCore::instance(io, make);
    auto second = RtmfpStackCore::instance(io, make);
    EXPECT_EQ(first, second);
    EXPECT_EQ(record.made, 1);
    EXPECT_EQ(record.polls, 1) << "the first pass runs inside the call";
    ASSERT_TRUE(RunUntil(io, [&] { return record.polls >= 6; })) << "an idle stack is polled on";

    std::weak_ptr<RtmfpStackCore> core = first->core().weak_from_this();
    first.reset();
    EXPECT_FALSE(record.stopped);
    second.reset();
    EXPECT_TRUE(record.stopped);
    EXPECT_FALSE(core.expired()) << "the pending pass holds the core";
    EXPECT_EQ(record.destroyed, 0);
    const int polls = record.polls;
    ASSERT_TRUE(RunUntil(io, [&] { return core.expired(); })) << "the next pass sees the stop and ends the polling";
    EXPECT_EQ(record.destroyed, 1);
    EXPECT_EQ(record.polls, polls) << "a stopped stack does no work";

    auto third = RtmfpStackCore::instance(io, make);
    EXPECT_EQ(record.made, 2);
    third.reset();
    RunUntil(io, [&] { return record.destroyed == 2; });
}

TEST(RtmfpStackCore, APollThatThrowsCostsOnlyThatPass) {
    boost::asio::io_context io;
    StackRecord record;
    record.throwAt = 3;
    auto holder = RtmfpStackCore::instance(io, [&] { return new CountingStack(record); });
    EXPECT_TRUE(RunUntil(io, [&] { return record.polls >= 6; }));
    holder.reset();
    RunUntil(io, [&] { return record.destroyed == 1; });
}

TEST(RtmfpStackCore, AStackThatCannotBeMadeIsNeitherPolledNorStopped) {
    boost::asio::io_context io;
    auto holder = RtmfpStackCore::instance(io, [] { return nullptr; });
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->stack(), nullptr);
    std::weak_ptr<RtmfpStackCore> core = holder->core().weak_from_this();
    io.run_for(std::chrono::milliseconds(20));
    holder.reset();
    EXPECT_TRUE(core.expired()) << "nothing polls a core without a stack";
}

TEST(RtmfpStackCore, TheShippedStackIsMadeAndPolled) {
    boost::asio::io_context io;
    auto holder = RtmfpStackCore::instance(io);
    ASSERT_NE(holder->stack(), nullptr);
    std::weak_ptr<RtmfpStackCore> core = holder->core().weak_from_this();
    io.run_for(std::chrono::milliseconds(30));
    holder.reset();
    EXPECT_TRUE(RunUntil(io, [&] { return core.expired(); }));
}
