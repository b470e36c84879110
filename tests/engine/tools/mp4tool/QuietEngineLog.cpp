#include <gtest/gtest.h>

#include "engine/core/common/Log.h"

namespace {

// The tools log through the engine log singleton without a null test; the
// tests create it once, writing to no output.
class QuietEngineLog : public ::testing::Environment {
public:
    void SetUp() override {
        if (core::common::Log::Create()) core::common::Log::Instance()->SetLogType(0);
    }
};

const auto* const kQuietEngineLog = ::testing::AddGlobalTestEnvironment(new QuietEngineLog);

}  // namespace
