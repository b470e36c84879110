#pragma once
#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"

namespace ui {

// Runs each test on the virtual clock with an empty main loop and the
// default screen.
class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::Clock::useVirtual();
        loop.resetForTesting();
        Screen::main().resetForTesting();
    }
    void TearDown() override {
        loop.resetForTesting();
        foundation::Clock::useReal();
        Screen::main().resetForTesting();
    }
    foundation::RunLoop& loop = foundation::RunLoop::main();
};

}  // namespace ui
