#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

// A notice of the room, carried with its history.
class WNChatPostInfo {
public:
    static std::shared_ptr<WNChatPostInfo> fromJSON(const nlohmann::json& object);

    std::string roomId;
    std::string addtime;
    std::string message;
};
