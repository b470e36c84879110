#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "QMMediaPlayerKit/Classes/UI/QMMediaPlayerViewController.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Window.h"
#include "tests/app/PlayRoadTestSupport.h"
#include "tests/app/TestAppState.h"
#include "tests/support/TestSupport.h"

namespace apptest {

// A page's store fixture with the application, a window and the player kit
// started: for tests that play a page's videos through the engine.
template <class StoreTest>
class AppPlayTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        application = std::make_shared<apptest::TestAppState>();
        WNAppState::setShared(application);
        window = std::make_shared<ui::Window>();
        ASSERT_TRUE(startPlayerKit(logs.path().string()));
    }
    void TearDown() override {
        window.reset();
        foundation::DispatchQueue::drainForTesting();
        WNAppState::setShared(nullptr);
        StoreTest::TearDown();
    }
    static bool playing(const QMMediaPlayerViewController& player) {
        return player.currentMediaPlayerState() == QMMediaPlayerStatePlaying;
    }

    testsupport::TempDir logs;
    std::shared_ptr<apptest::TestAppState> application;
    std::shared_ptr<ui::Window> window;
};

}  // namespace apptest
