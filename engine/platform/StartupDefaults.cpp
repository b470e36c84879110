#include "engine/platform/StartupDefaults.h"

namespace core::entrance {

std::string StartupDefaults::Apply(std::string startupText) {
    // A plain substring test, so "http_port=" also counts as "port=": the
    // server then falls back to the http_port value.
    static const char* const kDefaults[][2] = {{"app_id=", "4000"},
                                               {"port=", "6990"},
                                               {"ostype=", "ios"},
                                               {"hwtype=", "iPhone"},
                                               {"log_type=", "3"}};
    for (const auto& [name, value] : kDefaults) {
        if (startupText.find(name) == std::string::npos)
            startupText += std::string("&") + name + value;
    }
    return startupText;
}

}  // namespace core::entrance
