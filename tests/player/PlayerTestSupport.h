#pragma once
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

class QMMediaPlayerConfiguration;

namespace playertest {

// Registers the kit as the application does (engine on a free port, logs in
// a fresh folder) and puts every process-wide piece back afterwards.
class RegisteredKitTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The application's configuration with a free engine port and the
    // test's log folder.
    std::shared_ptr<QMMediaPlayerConfiguration> applicationConfiguration() const;

    testsupport::TempDir logs;
    std::shared_ptr<QMMediaPlayerConfiguration> configuration;
};

// The daily log files' text, all of them, in name order.
std::string dailyLogText(const std::string& directory);

}  // namespace playertest
