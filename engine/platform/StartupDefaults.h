#pragma once
#include <string>

namespace core::entrance {

// Completes an application's start-up text with the engine defaults.
class StartupDefaults {
public:
    // Appends "&name=default" for each of app_id, port, ostype, hwtype and
    // log_type whose "name=" text occurs nowhere in startupText.
    static std::string Apply(std::string startupText);
};

}  // namespace core::entrance
