#pragma once
#include <string>
#include <string_view>

namespace core::entrance {

// Completes an application's start-up text with the engine defaults.
class StartupDefaults {
public:
    struct Default {
        const char* name;
        const char* value;
    };
    // app_id, port, ostype, hwtype and log_type, in the order they are appended.
    static const Default kDefaults[5];

    // Appends "&name=default" for each default whose "name=" text occurs
    // nowhere in startupText.
    static std::string Apply(std::string startupText);
    // The default appended for name, or "" when there is none.
    static std::string_view ValueOf(std::string_view name);
};

}  // namespace core::entrance
