#pragma once
#include <cstdint>

namespace json {
class Value;
}

namespace logic::base {

// A channel's traffic statistics: totals by direction and by protocol type
// (0..5), average, urgent and recent speeds (bytes per second), share
// ratios, and the played and downloaded figures the channel writes itself.
// Never reset: totals accumulate over every open of the channel. Times are
// engine microseconds. Engine thread only.
class StatData {
public:
    static constexpr int kProtocolCount = 6;
    // Length of the recent-speed and urgent-speed windows (µs).
    static constexpr int64_t kSpeedWindow = 5000000;

    StatData();
    virtual ~StatData();

    void AddSent(int32_t protocolType, int64_t pieces, int64_t bytes);
    void AddReceived(bool urgent, int32_t protocolType, int64_t pieces, int64_t bytes);
    // What the upload schedule now allows (bytes per second).
    void SetRestrictedSendSpeed(int64_t bytesPerSecond);
    // Keeps the first delay only.
    void NoteFirstPieceDelay(int64_t delay);
    void AddReceivedDuration(int64_t milliseconds);
    void AddPlayed(int64_t pieces, int64_t bytes, int64_t milliseconds);
    void SetDownloaded(int64_t milliseconds, double percent, int64_t millisecondsFromUrgent);
    void ToJson(json::Value& object) const;

    // The figures as one plain record, so readers see every figure and
    // only the calls above change them.
    struct Figures {
        int64_t totalSendPieces = 0;
        int64_t totalSendBytes = 0;
        int64_t totalReceivePieces = 0;
        int64_t totalReceiveBytes = 0;
        int64_t actualSendPieces = 0;
        int64_t actualSendBytes = 0;
        int64_t actualReceivePieces = 0;
        int64_t actualReceiveBytes = 0;
        int64_t urgentReceiveBytes = 0;  // in the current urgent window
        int64_t lastReceiveBytes = 0;    // in the current recent-speed window
        int64_t sendAverageStart = 0;
        int64_t receiveAverageStart = 0;
        int64_t urgentWindowStart = 0;
        int64_t lastWindowStart = 0;
        int64_t avgSendSpeed = 0;
        int64_t avgReceiveSpeed = 0;
        int64_t urgentReceiveSpeed = 0;
        int64_t lastReceiveSpeed = 0;
        int64_t restrictedSendSpeed = 0;  // what the upload schedule allows
        int64_t protocolSendPieces[kProtocolCount] = {};
        int64_t protocolSendBytes[kProtocolCount] = {};
        int64_t protocolReceivePieces[kProtocolCount] = {};
        int64_t protocolReceiveBytes[kProtocolCount] = {};
        double shareSendRatio = 0;     // sent / received bytes
        double shareReceiveRatio = 0;  // part of the received bytes not from CDN

        // Written by the channel.
        double downloadedPercent = 0;
        int64_t firstPieceDelay = 0;               // µs from the playlist load to the first stored piece
        int64_t totalReceiveDuration = 0;          // ms of completed segments
        int64_t downloadedDuration = 0;            // media position, ms
        int64_t downloadedDurationFromUrgent = 0;  // ms
        int64_t totalPlayedBytes = 0;
        int64_t totalPlayedPieces = 0;
        int64_t totalPlayedDuration = 0;  // ms
    };
    const Figures& GetFigures() const { return figures_; }

private:
    friend struct ChannelTestAccess;

    void UpdateSendSpeeds(int64_t now);
    void UpdateReceiveSpeeds(bool urgent, int64_t now);
    static void UpdateWindowSpeed(int64_t now, int64_t& windowStart, int64_t& windowBytes, int64_t& speed);
    static bool IsKnownProtocol(int32_t protocolType);

    Figures figures_;
};

}  // namespace logic::base
