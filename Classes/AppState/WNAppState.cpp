#include "Classes/AppState/WNAppState.h"

namespace {

std::shared_ptr<WNAppState>& installed() {
    static std::shared_ptr<WNAppState> state;
    return state;
}

}  // namespace

std::shared_ptr<WNAppState> WNAppState::shared() { return installed(); }

void WNAppState::setShared(std::shared_ptr<WNAppState> state) { installed() = std::move(state); }
