#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

// Where a room's chat TCP server is and the token its join carries.
class WNChatServerInfo {
public:
    // Null for anything but an object; numbers are kept as their text.
    static std::shared_ptr<WNChatServerInfo> fromJSON(const nlohmann::json& object);

    // "host:port", possibly with a scheme prefix and blanks around it.
    std::string server;
    std::string token;
};
