// The gateway's answer to the description request is outside input: any
// bytes served as the whole HTTP answer must end the exchange (the engine's
// HTTP client reading the head, a sized, chunked or until-close body) and
// give a description with a control address or a refusal that says why.
// The same body is read as the SOAP answers the gateway gives later.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/common/Log.h"
#include "engine/tools/upnp/DeviceDescription.h"
#include "engine/tools/upnp/HttpClient.h"
#include "engine/tools/upnp/HttpClientListener.h"
#include "engine/tools/upnp/MapInfo.h"
#include "engine/tools/upnp/SoapMessage.h"
#include "platform/foundation/Asio.h"
#include "tests/fuzz/engine/LoopbackOnlyNetwork.h"
#include "tests/fuzz/support/LoopbackAnswer.h"

namespace {

using namespace tools::upnp;

// The client gives up after this; the answer always ends well before it,
// since the server closes its end once the input is sent.
constexpr int32_t kClientTimeoutMs = 10000;

struct Completion : HttpClientListener {
    void onHttpCompleted(HttpClient&) override { completed = true; }
    bool completed = false;
};

void ReadGatewayBody(const std::string& body, const std::string& location) {
    DeviceDescription description;
    if (description.parse(body, location)) {
        const bool known = description.serviceType == DeviceDescription::kIpConnection ||
                           description.serviceType == DeviceDescription::kPppConnection;
        if (!known || description.controlUrl.empty()) std::abort();
    } else if (description.error.empty()) {
        std::abort();
    }
    MapInfo entry;
    SoapMessage::ParsePortMappingInfo(body, entry);
    std::string address;
    SoapMessage::ParseExternalIpAddress(body, address);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A redirect in an input could name any host.
    fuzzsupport::EnterLoopbackOnlyNetwork();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::common::Log;
    if (Log::Create()) Log::Instance()->SetLogType(0);
    static boost::asio::io_context context;
    static fuzzsupport::LoopbackAnswer gateway(context);
    const std::string answer(reinterpret_cast<const char*>(data), size);
    gateway.serveOnce([&answer](const std::string&) { return answer; });

    auto listener = std::make_shared<Completion>();
    auto client = std::make_shared<HttpClient>(context, listener, kClientTimeoutMs);
    client->setTaskType(0);
    client->setMethod("GET");
    const std::string location = "http://127.0.0.1:" + std::to_string(gateway.port()) + "/rootDesc.xml";
    client->start(location);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool ended = false;
    while (!(ended = listener->completed && gateway.done()) && std::chrono::steady_clock::now() < deadline) {
        context.restart();
        context.run_one_for(std::chrono::milliseconds(10));
    }
    if (!ended || client->timedOut()) std::abort();  // the exchange outlived a closed connection
    ReadGatewayBody(client->body(), location);
    client.reset();
    gateway.endRound();
    context.poll();
    context.restart();
    return 0;
}
