#include "apps/demo-service/FailOnCommand.h"

namespace demo {

std::optional<DemoResponse> FailOnCommand::handle(const DemoRequest& request) {
    const std::optional<std::string> failure = request.queryValue(kParameter);
    if (!failure) return std::nullopt;
    if (*failure == "forbidden") return DemoResponse{403, "text/plain", "403 - Forbidden", {}};
    if (*failure == "playlist") {
        return DemoResponse{200,
                            "application/vnd.apple.mpegurl",
                            "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n0.ts\n#EXT-X-ENDLIST\n",
                            {}};
    }
    if (*failure == "no-errcode") return DemoResponse{200, "application/json", R"({"code":0,"msg":"ok"})", {}};
    if (*failure == "empty") return DemoResponse{200, "text/plain", "", {}};
    return DemoResponse{400, "text/plain", "unknown failure: " + *failure, {}};
}

}  // namespace demo
