#pragma once
#include <cstdint>
#include <string>

#include "engine/tools/collector/ClientBase.h"

namespace protocol::base {
class Session;
}

namespace tools::collector {

// One stage of a channel's life (init, playlist loaded, first piece, ...)
// as the report collector receives it; the session, when there is one, is
// the transport the stage happened on.
class ClientStage : public ClientBase {
public:
    explicit ClientStage(protocol::base::Session* session) : session(session) {}

    // "/ClientStageInfo" with the stage number in "act", or "/rvn" with its
    // name when the collector takes named reports.
    void buildParams(ReportClient& client, core::supernode::Url& url) const override;
    // The stage's name in named reports; "unknow" for a stage without one.
    static const char* NameOf(int32_t type);

    protocol::base::Session* session;  // not owned; may be null
    int32_t type = 0;                  // 0 "init"
    int32_t error = 0;
    std::string endpoint;     // "host:port" the stage concerns
    int64_t value = 0;        // µs the stage took, when it has a duration
    int32_t triedCount = 0;   // cached segments looked for (cache-load stage)
    int32_t loadedCount = 0;  // of those, segments found and stored
};

}  // namespace tools::collector
