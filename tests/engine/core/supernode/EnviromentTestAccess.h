#pragma once
#include <cstdint>
#include <string>

#include "engine/core/supernode/Enviroment.h"

namespace core::supernode {

// The tests' way into the environment's settings and the network state, so
// that a test can arrange what the start-up configuration, the network
// receiver or the scheduler would have set.
struct EnviromentTestAccess {
    explicit EnviromentTestAccess(Enviroment& environment)
        : settings(environment.settings_), networkType(environment.networkType_), clientIp(environment.clientIp_) {}

    Enviroment::Settings& settings;
    int32_t& networkType;
    std::string& clientIp;
};

inline EnviromentTestAccess Edit(Enviroment& environment) { return EnviromentTestAccess(environment); }

}  // namespace core::supernode
