#include "engine/logic/base/StatData.h"

#include "engine/core/common/Clock.h"
#include "engine/core/json/Value.h"

namespace logic::base {

StatData::StatData() = default;
StatData::~StatData() = default;

bool StatData::IsKnownProtocol(int32_t protocolType) {
    return protocolType >= 0 && protocolType < kProtocolCount;
}

void StatData::AddSent(int32_t protocolType, int64_t pieces, int64_t bytes) {
    if (IsKnownProtocol(protocolType)) {
        totalSendPieces += pieces;
        totalSendBytes += bytes;
        actualSendPieces += pieces;
        actualSendBytes += bytes;
        protocolSendPieces[protocolType] += pieces;
        protocolSendBytes[protocolType] += bytes;
    }
    UpdateSendSpeeds(core::common::GetTickMicroseconds());
}

void StatData::AddReceived(bool urgent, int32_t protocolType, int64_t pieces, int64_t bytes) {
    if (IsKnownProtocol(protocolType)) {
        totalReceivePieces += pieces;
        totalReceiveBytes += bytes;
        actualReceivePieces += pieces;
        actualReceiveBytes += bytes;
        protocolReceivePieces[protocolType] += pieces;
        protocolReceiveBytes[protocolType] += bytes;
        lastReceiveBytes += bytes;
    }
    if (urgent) urgentReceiveBytes += bytes;
    UpdateReceiveSpeeds(urgent, core::common::GetTickMicroseconds());
}

void StatData::UpdateSendSpeeds(int64_t now) {
    if (totalReceiveBytes >= 1) {
        shareSendRatio = static_cast<double>(totalSendBytes) / static_cast<double>(totalReceiveBytes);
    }
    if (sendAverageStart > 0 && sendAverageStart < now) {
        avgSendSpeed = actualSendBytes * 1000000 / (now - sendAverageStart);
    } else {
        sendAverageStart = now;
    }
}

// A window that restarts once it is older than kSpeedWindow, so the speed
// covers at most the last window plus one update interval.
void StatData::UpdateWindowSpeed(int64_t now, int64_t& windowStart, int64_t& windowBytes,
                                 int64_t& speed) {
    if (windowStart > 0 && windowStart < now) {
        speed = windowBytes * 1000000 / (now - windowStart);
        if (now - windowStart > kSpeedWindow) {
            windowStart = now;
            windowBytes = 0;
        }
    } else {
        windowStart = now;
    }
}

void StatData::UpdateReceiveSpeeds(bool urgent, int64_t now) {
    if (totalReceiveBytes >= 1) {
        const double total = static_cast<double>(totalReceiveBytes);
        shareSendRatio = static_cast<double>(totalSendBytes) / total;
        shareReceiveRatio = static_cast<double>(totalReceiveBytes - protocolReceiveBytes[1]) / total;
    }
    if (receiveAverageStart > 0 && receiveAverageStart < now) {
        avgReceiveSpeed = actualReceiveBytes * 1000000 / (now - receiveAverageStart);
    } else {
        receiveAverageStart = now;
    }
    UpdateWindowSpeed(now, lastWindowStart, lastReceiveBytes, lastReceiveSpeed);
    if (urgent) UpdateWindowSpeed(now, urgentWindowStart, urgentReceiveBytes, urgentReceiveSpeed);
}

void StatData::ToJson(json::Value& object) const {
    const std::pair<const char*, int64_t> leading[] = {
        {"totalSendPieces", totalSendPieces},       {"totalSendBytes", totalSendBytes},
        {"actualSendPieces", actualSendPieces},     {"actualSendBytes", actualSendBytes},
        {"totalReceivePieces", totalReceivePieces}, {"totalReceiveBytes", totalReceiveBytes},
        {"actualReceivePieces", actualReceivePieces}, {"actualReceiveBytes", actualReceiveBytes},
        {"urgentReceiveBytes", urgentReceiveBytes}, {"lastReceiveBytes", lastReceiveBytes},
    };
    for (const auto& [key, value] : leading) object[key] = json::Value(static_cast<json::Int64>(value));
    object["shareSendRatio"] = shareSendRatio;
    object["shareReceiveRatio"] = shareReceiveRatio;
    const std::pair<const char*, int64_t> trailing[] = {
        {"avgSendSpeed", avgSendSpeed},
        {"avgReceiveSpeed", avgReceiveSpeed},
        {"urgentReceiveSpeed", urgentReceiveSpeed},
        {"lastReceiveSpeed", lastReceiveSpeed},
        {"restrictedSendSpeed", restrictedSendSpeed},
        {"totalReceiveDuration", totalReceiveDuration},
        {"downloadedDuration", downloadedDuration},
        {"totalPlayedBytes", totalPlayedBytes},
        {"totalPlayedPieces", totalPlayedPieces},
        {"totalPlayedDuration", totalPlayedDuration},
    };
    for (const auto& [key, value] : trailing) object[key] = json::Value(static_cast<json::Int64>(value));

    json::Value& protocols = object["protocols"];
    protocols = json::Value(json::arrayValue);
    protocols.append(json::Value());  // type 0 is not reported
    for (int p = 1; p < kProtocolCount; ++p) {
        json::Value entry(json::objectValue);
        entry["totalSendPieces"] = json::Value(static_cast<json::Int64>(protocolSendPieces[p]));
        entry["totalSendBytes"] = json::Value(static_cast<json::Int64>(protocolSendBytes[p]));
        entry["totalReceivePieces"] = json::Value(static_cast<json::Int64>(protocolReceivePieces[p]));
        entry["totalReceiveBytes"] = json::Value(static_cast<json::Int64>(protocolReceiveBytes[p]));
        entry["shareSendRatio"] =
            protocolReceiveBytes[p] > 0
                ? static_cast<double>(protocolSendBytes[p]) / static_cast<double>(protocolReceiveBytes[p])
                : 0.0;
        entry["shareReceiveRatio"] =
            totalReceiveBytes > 0
                ? static_cast<double>(protocolReceiveBytes[p]) / static_cast<double>(totalReceiveBytes)
                : 0.0;
        protocols.append(entry);
    }
}

}  // namespace logic::base
