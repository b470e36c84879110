#include <gtest/gtest.h>

#include "platform/av/AudioSession.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestSupport.h"

namespace {

using av::AudioSession;

class AudioSessionTest : public testing::Test {
protected:
    void SetUp() override {
        foundation::RunLoop::main().resetForTesting();
        session.resetForTesting();
    }
    void TearDown() override {
        session.resetForTesting();
        foundation::RunLoop::main().resetForTesting();
    }
    AudioSession& session = AudioSession::sharedInstance();
};

TEST_F(AudioSessionTest, DeviceEventsReachListenersOnTheMainLoop) {
    std::vector<std::string> routes;
    std::vector<float> volumes;
    std::vector<AudioSession::Interruption> interruptions;
    const auto routeToken = session.addRouteChangeListener([&](const std::string& route) { routes.push_back(route); });
    const auto volumeToken = session.addVolumeListener([&](float volume) { volumes.push_back(volume); });
    const auto token = session.addInterruptionListener(
        [&](AudioSession::Interruption interruption) { interruptions.push_back(interruption); });

    session.raiseRouteChange(AudioSession::kRouteHeadphone);
    session.setOutputVolume(1.7f);
    session.raiseInterruption(AudioSession::Interruption::Began);
    EXPECT_TRUE(routes.empty()) << "listeners hear events on the main loop, not in the raising call";
    foundation::RunLoop::main().poll();

    EXPECT_EQ(routes, (std::vector<std::string>{"Headphone"}));
    EXPECT_EQ(session.currentRoute(), "Headphone");
    EXPECT_EQ(session.outputs(), (std::vector<std::string>{"Headphone"}));
    EXPECT_EQ(volumes, (std::vector<float>{1.0f}));
    EXPECT_EQ(session.outputVolume(), 1.0f);
    EXPECT_EQ(interruptions, (std::vector<AudioSession::Interruption>{AudioSession::Interruption::Began}));

    session.removeListener(token);
    session.raiseInterruption(AudioSession::Interruption::Ended);
    session.raiseRouteChange("");
    foundation::RunLoop::main().poll();
    EXPECT_EQ(interruptions.size(), 1u);
    EXPECT_TRUE(session.outputs().empty());
    session.removeListener(routeToken);
    session.removeListener(volumeToken);
}

// A reset between tests brings the device back, not the listeners' owners:
// a listener added once for the process still hears what comes after.
TEST_F(AudioSessionTest, AResetKeepsTheListeners) {
    std::vector<float> volumes;
    const auto token = session.addVolumeListener([&](float volume) { volumes.push_back(volume); });
    session.setOutputVolume(0.75f);
    session.resetForTesting();
    EXPECT_EQ(session.outputVolume(), 0.5f);
    session.setOutputVolume(0.25f);
    foundation::RunLoop::main().poll();
    session.removeListener(token);
    EXPECT_EQ(volumes, (std::vector<float>{0.75f, 0.25f}));
}

TEST_F(AudioSessionTest, StartsSoloAmbientOnTheSpeaker) {
    EXPECT_EQ(session.category(), AudioSession::kCategorySoloAmbient);
    EXPECT_EQ(session.currentRoute(), AudioSession::kRouteSpeaker);
    session.setCategory(AudioSession::kCategoryPlayback);
    session.setActive(true);
    EXPECT_EQ(session.category(), AudioSession::kCategoryPlayback);
    EXPECT_TRUE(session.isActive());
}

}  // namespace
