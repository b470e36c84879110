// The support websocket's frames come from the room service: any text must
// be ignored or read into whole like totals and users' public fields,
// without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Core/WNLikeService.h"
#include "Classes/Chat/Model/WNChatUsers.h"
#include "platform/net/WebSocket.h"
#include "tests/fuzz/app/RoomTotals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto listener = std::make_shared<fuzzsupport::RoomTotals>();
    static auto service = [] {
        auto made = std::make_shared<WNLikeService>();
        made->setDelegate(listener);
        return made;
    }();
    static net::WebSocket socket("ws://127.0.0.1:9/never-opened");
    std::string text(reinterpret_cast<const char*>(data), size);
    service->webSocketDidReceiveMessage(socket, text, true);
    auto packet = nlohmann::json::parse(text, nullptr, false);
    if (packet.is_object() && packet.contains("data")) {
        auto fields = WNChatUsers::publicFields(packet["data"], size % 2 == 0);
        for (const char* secret : {"ossToken", "tvToken", "loginState", "mobile", "email"})
            if (fields.contains(secret)) std::abort();
    }
    return 0;
}
