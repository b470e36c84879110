#include "apps/demo-service/DeviceInfoHandler.h"

#include "analytics/DataInfo.pb.h"
#include "apps/demo-service/DemoService.h"

namespace demo {

std::optional<DemoResponse> DeviceInfoHandler::handle(const DemoRequest& request) {
    if (request.path != kPath) return std::nullopt;
    if (request.method != "POST") return DemoService::errorEnvelope(405, "device info is POSTed");
    deviceinfo::DataInfoEntity message;
    // ParseFromString fails for a message without its required device id.
    if (!message.ParseFromString(request.body)) return DemoService::errorEnvelope(400, "not a device-info message");
    return DemoResponse{200, "application/json; charset=utf-8", R"({"code":"200","msg":"ok"})"};
}

}  // namespace demo
