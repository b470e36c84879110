#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/av/CallCenter.h"

namespace {

using av::Call;
using av::CallCenter;

TEST(CallCenterTest, CallEventsReachEveryLiveCentreOnTheTelephonyThread) {
    CallCenter::resetForTesting();
    std::mutex mutex;
    std::vector<std::string> heard;
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();
    auto page = std::make_unique<CallCenter>();
    page->setCallEventHandler([&](const Call& call) {
        if (std::this_thread::get_id() == caller) onCallerThread = true;
        std::lock_guard lock(mutex);
        heard.push_back(call.callState);
    });
    CallCenter other;
    int otherHeard = 0;
    other.setCallEventHandler([&](const Call&) { ++otherHeard; });

    CallCenter::raiseCallEvent({"1", Call::kStateIncoming});
    CallCenter::raiseCallEvent({"1", Call::kStateConnected});
    CallCenter::waitForDelivery();
    ASSERT_EQ(CallCenter::currentCalls().size(), 1u);
    EXPECT_EQ(CallCenter::currentCalls()[0].callState, Call::kStateConnected);

    page.reset();  // a page that went away hears nothing more
    CallCenter::raiseCallEvent({"1", Call::kStateDisconnected});
    CallCenter::waitForDelivery();

    EXPECT_EQ(heard, (std::vector<std::string>{Call::kStateIncoming, Call::kStateConnected}));
    EXPECT_FALSE(onCallerThread);
    EXPECT_EQ(otherHeard, 3);
    EXPECT_TRUE(CallCenter::currentCalls().empty());
}

}  // namespace
