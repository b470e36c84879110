// The support room's websocket server is outside input: whatever it answers
// to the upgrade and sends after it (frames, fragments, control frames, a
// close, a cut) must end in messages, a close or a failure of the room's
// socket, without crashing, reading out of bounds or leaving the socket
// waiting on a server that has stopped sending. An input that starts with
// "HTTP/" is the server's whole answer, "$ACCEPT" standing for the key the
// client checks; any other input is sent after a proper upgrade answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "Classes/Chat/Core/WNLikeService.h"
#include "platform/foundation/Beast.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fuzz/app/RoomTotals.h"
#include "tests/fuzz/support/LoopbackAnswer.h"

namespace {

constexpr std::string_view kAcceptMark = "$ACCEPT";
// Far beyond a loopback exchange of a few kilobytes, within libFuzzer's
// time-out: only a socket that never lets go gets here.
constexpr double kRoundLimitSeconds = 20;

// The Sec-WebSocket-Accept value for the key of the client's upgrade request.
std::string acceptFor(const std::string& requestHead) {
    static constexpr std::string_view kKeyField = "Sec-WebSocket-Key: ";
    const size_t at = requestHead.find(kKeyField);
    if (at == std::string::npos) return {};
    const size_t start = at + kKeyField.size();
    const std::string key = requestHead.substr(start, requestHead.find("\r\n", start) - start);
    boost::beast::websocket::detail::sec_ws_accept_type accept;
    boost::beast::websocket::detail::make_sec_ws_accept(accept, key);
    return std::string(accept.data(), accept.size());
}

std::string serverBytes(std::string input, const std::string& requestHead) {
    if (input.rfind("HTTP/", 0) != 0)
        input =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: $ACCEPT\r\n\r\n" +
            input;
    const std::string accept = acceptFor(requestHead);
    for (size_t at = input.find(kAcceptMark); at != std::string::npos; at = input.find(kAcceptMark, at + accept.size()))
        input.replace(at, kAcceptMark.size(), accept);
    return input;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& loop = foundation::RunLoop::main();
    static fuzzsupport::LoopbackAnswer server(loop.context());
    static auto room = std::make_shared<fuzzsupport::RoomTotals>();
    const std::string input(reinterpret_cast<const char*>(data), size);
    server.serveOnce([&input](const std::string& requestHead) { return serverBytes(input, requestHead); });

    auto service = std::make_shared<WNLikeService>();
    WNLikeService::Settings settings;
    settings.url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/api/chartroom/websocket?session_id=7002";
    service->setSettings(std::move(settings));
    service->setDelegate(room);
    service->reconnect();
    // The server is done once the client closed its end; the events of the
    // end are then on the loop.
    if (!loop.runUntil([&] { return server.done(); }, kRoundLimitSeconds)) std::abort();
    while (loop.poll() > 0) {}
    if (service->isOpen()) std::abort();  // the server stopped sending, yet the room's socket stays open
    service->disconnect();
    server.endRound();
    while (loop.poll() > 0) {}
    return 0;
}
