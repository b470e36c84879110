#pragma once
#include "engine/core/common/Log.h"

namespace supernodetest {

// Engine code logs through the log singleton without a null test; tests of
// such code create it once, writing to no output.
inline void EnsureEngineLog() {
    if (core::common::Log::Create()) core::common::Log::Instance()->SetLogType(0);
}

}  // namespace supernodetest
