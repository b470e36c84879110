#include "apps/rvnd/StartupText.h"

namespace rvnd {

std::string AppendStartupDefaults(const std::string& text) {
    static const char* const kDefaults[][2] = {
        {"app_id=", "4000"}, {"port=", "6990"}, {"ostype=", "ios"},
        {"hwtype=", "iPhone"}, {"log_type=", "3"},
    };
    std::string result = text;
    for (const auto& [name, value] : kDefaults) {
        if (result.find(name) == std::string::npos) result += std::string("&") + name + value;
    }
    return result;
}

}  // namespace rvnd
