#include "engine/tools/collector/ClientTraffic.h"

namespace tools::collector {

void ClientTraffic::reportIfDue(ReportClient& client, bool force) {
    if (force) ++forcedReports;
}

void ClientTraffic::addUploadBytes(ReportClient& client, int32_t protocolType, int32_t terminalType,
                                   int64_t bytes, int32_t count) {
    if (protocolType < 0 || protocolType >= kProtocolCount) return;
    uploadBytes[protocolType] += bytes;
    uploadCount += count;
}

}  // namespace tools::collector
