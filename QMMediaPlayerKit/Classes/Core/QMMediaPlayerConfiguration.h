#pragma once
#include <cstdint>
#include <string>

// The player kit's settings, handed over once at start-up. The kit keeps the
// very object it was given, so changes made on it later (release switch,
// token, uid) apply to the play requests that follow.
class QMMediaPlayerConfiguration {
public:
    QMMediaPlayerConfiguration();

    // The engine's application id; logged at registration.
    std::string appIdentifier;
    // The engine's local HTTP server port.
    std::string designatedLocalHLSServerPort = "6990";
    // platid / splatid of on-demand stream requests.
    std::string vrsBackendPlatID;
    std::string vrsBackendSubplatID;
    // platid / splatid of live stream requests; added to station stream URLs.
    std::string liveBackendPlatID;
    std::string liveBackendSubplatID;
    // tss of on-demand requests: 0 asks for "m3u8", anything else for "mp4".
    int64_t streamFormat = 0;
    // Bit 0: log lines go to the console; bit 1: to the daily log file.
    int64_t loggingOption = 3;
    // The kit's own folder for its daily logs and the engine log, ending in
    // "/"; by default a folder of its own inside the temporary directory, so
    // pruning old logs can never reach other files there.
    std::string logMessageFileDirectoryPath;
    // True: the production stream-scheduling host; false: the staging host.
    bool useDistributionNetworkingApi = false;
    // token of live stream requests; never logged.
    std::string token;
    // The user id of every play request; "" when signed out.
    std::string uid;
    // False adds env=staging to every stream request.
    bool isRelease = true;
    // Whether the engine maps its websocket share port on the home gateway
    // (UPnP IGD, then NAT-PMP); off unless the application turns it on.
    bool portMappingEnabled = false;
    // Where the engine's share server listens; empty: where its local HTTP
    // server does (loopback). A mapped port needs a reachable address here.
    std::string shareServerAddress;
    // Where the engine's gateway search goes (the SSDP group on a real
    // network); empty: the engine's own default (loopback).
    std::string portMappingSearchAddress;
    // The fixed flag text of live stream requests.
    std::string liveStreamFlag = kDefaultLiveStreamFlag;

    static constexpr const char* kDefaultLiveStreamFlag = "80261935471kqz";
    // The user-defaults key of a stream kind's preferred quality is this
    // prefix and the kind digit (0 on demand, 1 live and station).
    static constexpr const char* kPreferredQualityKeyPrefix = "current_User_Stream";

    // Forgets the preferred quality of live and station streams (on logout).
    static void resetLiveStream();
    // The temporary directory's "QMMediaPlayerLogs/" folder.
    static std::string defaultLogDirectory();
};
