#pragma once
#include "engine/core/common/Log.h"

namespace core::storage {

// Storage code logs through the engine log, which start-up creates; tests
// create it once and keep its lines off the console.
inline void UseQuietLog() {
    common::Log::Create();
    common::Log::Instance()->SetLogType(0);
}

}  // namespace core::storage
