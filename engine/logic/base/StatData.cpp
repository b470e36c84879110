#include "engine/logic/base/StatData.h"

#include "engine/core/common/Clock.h"
#include "engine/core/json/Value.h"

namespace logic::base {

StatData::StatData() = default;
StatData::~StatData() = default;

bool StatData::IsKnownProtocol(int32_t protocolType) { return protocolType >= 0 && protocolType < kProtocolCount; }

void StatData::AddSent(int32_t protocolType, int64_t pieces, int64_t bytes) {
    if (IsKnownProtocol(protocolType)) {
        figures_.totalSendPieces += pieces;
        figures_.totalSendBytes += bytes;
        figures_.actualSendPieces += pieces;
        figures_.actualSendBytes += bytes;
        figures_.protocolSendPieces[protocolType] += pieces;
        figures_.protocolSendBytes[protocolType] += bytes;
    }
    UpdateSendSpeeds(core::common::GetTickMicroseconds());
}

void StatData::AddReceived(bool urgent, int32_t protocolType, int64_t pieces, int64_t bytes) {
    if (IsKnownProtocol(protocolType)) {
        figures_.totalReceivePieces += pieces;
        figures_.totalReceiveBytes += bytes;
        figures_.actualReceivePieces += pieces;
        figures_.actualReceiveBytes += bytes;
        figures_.protocolReceivePieces[protocolType] += pieces;
        figures_.protocolReceiveBytes[protocolType] += bytes;
        figures_.lastReceiveBytes += bytes;
    }
    if (urgent) figures_.urgentReceiveBytes += bytes;
    UpdateReceiveSpeeds(urgent, core::common::GetTickMicroseconds());
}

void StatData::SetRestrictedSendSpeed(int64_t bytesPerSecond) { figures_.restrictedSendSpeed = bytesPerSecond; }

void StatData::NoteFirstPieceDelay(int64_t delay) {
    if (figures_.firstPieceDelay == 0) figures_.firstPieceDelay = delay;
}

void StatData::AddReceivedDuration(int64_t milliseconds) { figures_.totalReceiveDuration += milliseconds; }

void StatData::AddPlayed(int64_t pieces, int64_t bytes, int64_t milliseconds) {
    figures_.totalPlayedPieces += pieces;
    figures_.totalPlayedBytes += bytes;
    figures_.totalPlayedDuration += milliseconds;
}

void StatData::SetDownloaded(int64_t milliseconds, double percent, int64_t millisecondsFromUrgent) {
    figures_.downloadedDuration = milliseconds;
    figures_.downloadedPercent = percent;
    figures_.downloadedDurationFromUrgent = millisecondsFromUrgent;
}

void StatData::UpdateSendSpeeds(int64_t now) {
    if (figures_.totalReceiveBytes >= 1) {
        figures_.shareSendRatio =
            static_cast<double>(figures_.totalSendBytes) / static_cast<double>(figures_.totalReceiveBytes);
    }
    if (figures_.sendAverageStart > 0 && figures_.sendAverageStart < now) {
        figures_.avgSendSpeed = figures_.actualSendBytes * 1000000 / (now - figures_.sendAverageStart);
    } else {
        figures_.sendAverageStart = now;
    }
}

// A window that restarts once it is older than kSpeedWindow, so the speed
// covers at most the last window plus one update interval.
void StatData::UpdateWindowSpeed(int64_t now, int64_t& windowStart, int64_t& windowBytes, int64_t& speed) {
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
    if (figures_.totalReceiveBytes >= 1) {
        const double total = static_cast<double>(figures_.totalReceiveBytes);
        figures_.shareSendRatio = static_cast<double>(figures_.totalSendBytes) / total;
        figures_.shareReceiveRatio =
            static_cast<double>(figures_.totalReceiveBytes - figures_.protocolReceiveBytes[1]) / total;
    }
    if (figures_.receiveAverageStart > 0 && figures_.receiveAverageStart < now) {
        figures_.avgReceiveSpeed = figures_.actualReceiveBytes * 1000000 / (now - figures_.receiveAverageStart);
    } else {
        figures_.receiveAverageStart = now;
    }
    UpdateWindowSpeed(now, figures_.lastWindowStart, figures_.lastReceiveBytes, figures_.lastReceiveSpeed);
    if (urgent)
        UpdateWindowSpeed(now, figures_.urgentWindowStart, figures_.urgentReceiveBytes, figures_.urgentReceiveSpeed);
}

void StatData::ToJson(json::Value& object) const {
    const std::pair<const char*, int64_t> leading[] = {
        {"totalSendPieces", figures_.totalSendPieces},         {"totalSendBytes", figures_.totalSendBytes},
        {"actualSendPieces", figures_.actualSendPieces},       {"actualSendBytes", figures_.actualSendBytes},
        {"totalReceivePieces", figures_.totalReceivePieces},   {"totalReceiveBytes", figures_.totalReceiveBytes},
        {"actualReceivePieces", figures_.actualReceivePieces}, {"actualReceiveBytes", figures_.actualReceiveBytes},
        {"urgentReceiveBytes", figures_.urgentReceiveBytes},   {"lastReceiveBytes", figures_.lastReceiveBytes},
    };
    for (const auto& [key, value] : leading) object[key] = json::Value(static_cast<json::Int64>(value));
    object["shareSendRatio"] = figures_.shareSendRatio;
    object["shareReceiveRatio"] = figures_.shareReceiveRatio;
    const std::pair<const char*, int64_t> trailing[] = {
        {"avgSendSpeed", figures_.avgSendSpeed},
        {"avgReceiveSpeed", figures_.avgReceiveSpeed},
        {"urgentReceiveSpeed", figures_.urgentReceiveSpeed},
        {"lastReceiveSpeed", figures_.lastReceiveSpeed},
        {"restrictedSendSpeed", figures_.restrictedSendSpeed},
        {"totalReceiveDuration", figures_.totalReceiveDuration},
        {"downloadedDuration", figures_.downloadedDuration},
        {"totalPlayedBytes", figures_.totalPlayedBytes},
        {"totalPlayedPieces", figures_.totalPlayedPieces},
        {"totalPlayedDuration", figures_.totalPlayedDuration},
    };
    for (const auto& [key, value] : trailing) object[key] = json::Value(static_cast<json::Int64>(value));

    json::Value& protocols = object["protocols"];
    protocols = json::Value(json::arrayValue);
    protocols.append(json::Value());  // type 0 is not reported
    for (int p = 1; p < kProtocolCount; ++p) {
        json::Value entry(json::objectValue);
        entry["totalSendPieces"] = json::Value(static_cast<json::Int64>(figures_.protocolSendPieces[p]));
        entry["totalSendBytes"] = json::Value(static_cast<json::Int64>(figures_.protocolSendBytes[p]));
        entry["totalReceivePieces"] = json::Value(static_cast<json::Int64>(figures_.protocolReceivePieces[p]));
        entry["totalReceiveBytes"] = json::Value(static_cast<json::Int64>(figures_.protocolReceiveBytes[p]));
        entry["shareSendRatio"] = figures_.protocolReceiveBytes[p] > 0
                                      ? static_cast<double>(figures_.protocolSendBytes[p]) /
                                            static_cast<double>(figures_.protocolReceiveBytes[p])
                                      : 0.0;
        entry["shareReceiveRatio"] = figures_.totalReceiveBytes > 0
                                         ? static_cast<double>(figures_.protocolReceiveBytes[p]) /
                                               static_cast<double>(figures_.totalReceiveBytes)
                                         : 0.0;
        protocols.append(entry);
    }
}

}  // namespace logic::base
