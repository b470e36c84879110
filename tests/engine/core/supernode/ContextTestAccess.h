#pragma once
#include <cstdint>

#include "engine/core/supernode/Context.h"

namespace core::supernode {

// The tests' way into a context's groups: each by reference, so a test can
// arrange what the play request, the selector or the scheduler would have set.
struct ContextTestAccess {
    explicit ContextTestAccess(Context& context)
        : settings(context.settings_),
          tuning(context.tuning_),
          geo(context.geo_),
          connections(context.connections_),
          playingPosition(context.playingPosition_) {}

    Context::Settings& settings;
    Context::Tuning& tuning;
    Context::Geo& geo;
    Context::Connections& connections;
    int32_t& playingPosition;
};

inline ContextTestAccess Edit(Context& context) { return ContextTestAccess(context); }

}  // namespace core::supernode
