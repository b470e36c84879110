#include "veltra_tracker_ios/src/MsgBase.h"

#include <google/protobuf/message_lite.h>

#include "veltra_tracker_ios/src/MsgKind.h"
#include "veltra_tracker_ios/src/MsgSender.h"
#include "veltra_tracker_ios/src/OfflineCache.h"
#include "veltra_tracker_ios/src/TrackerHelpers.h"

namespace veltra {

int MsgBase::sendRequest(const MsgKind& kind, const google::protobuf::MessageLite& request,
                         const std::function<void(const std::string&)>& appendSendTime) const {
    MsgSender sender;
    if (!sender.ConSvr()) return kNoConnection;
    appendSendTime(std::to_string(currentTimeMs()));
    if (!sender.SendMsg(kind.typeCode, uint8_t(ext_), request)) return kSendFailed;
    if (sender.ReadReply() != 0) {
        trackerLog(kind.name, "%s:receive error", "sendToServer");
        return kNotAccepted;
    }
    return kAccepted;
}

bool MsgBase::saveRequest(const MsgKind& kind, const google::protobuf::MessageLite& request) const {
    std::string directory = OfflineCache::directory(kind, priority_, ext_);
    makeDirs(directory, 0755);
    std::string bytes;
    bool serialized = request.SerializeToString(&bytes);
    std::string path = serialized ? OfflineCache::writeNewFile(directory, bytes) : "";
    if (kind.pathLogFormat && !path.empty()) trackerLog(kind.name, kind.pathLogFormat, "saveToLocal", path.c_str());
    if (path.empty()) {
        trackerLog(kind.name, "%s:Failed to write msg:%s", "saveToLocal", directory.c_str());
        return false;
    }
    return true;
}

}  // namespace veltra
