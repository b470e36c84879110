#include "engine/core/common/EngineThread.h"

#include <atomic>
#include <thread>

namespace core::common {

namespace {

// The id of the thread inside a Scope; the default id when none is.
std::atomic<std::thread::id> engineThread{};

}  // namespace

EngineThread::Scope::Scope() { engineThread.store(std::this_thread::get_id()); }

EngineThread::Scope::~Scope() { engineThread.store(std::thread::id()); }

bool EngineThread::IsCurrent() {
    const std::thread::id owner = engineThread.load();
    return owner == std::thread::id() || owner == std::this_thread::get_id();
}

}  // namespace core::common
