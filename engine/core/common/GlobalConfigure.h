#pragma once
#include "engine/core/common/Singleton.h"
#include "engine/core/json/Value.h"

namespace core::common {

// The engine's start-up parameters as one object whose member names are flat
// dotted keys ("core.entrance.hlsServer.port"). Filled once by start-up before
// the engine thread runs, read without a lock afterwards.
class GlobalConfigure : public Singleton<GlobalConfigure> {
public:
    GlobalConfigure() = default;
    virtual ~GlobalConfigure() = default;

    // Replaces the whole store with a deep copy of parameters.
    void Assign(const json::Value& parameters) { values_ = parameters; }
    GlobalConfigure& operator=(const json::Value& parameters) {
        Assign(parameters);
        return *this;
    }

    // The setting, or json::Value::null when start-up did not store it.
    const json::Value& find(const std::string& key) const { return values_.find(key); }
    bool isMember(const std::string& key) const { return values_.isMember(key); }
    json::Value get(const std::string& key, const json::Value& defaultValue) const {
        return values_.get(key, defaultValue);
    }
    const json::Value& values() const { return values_; }

private:
    json::Value values_;
};

}  // namespace core::common
