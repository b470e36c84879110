#pragma once
#include <string>

// The player kit's settings, handed over once at start-up. Changes made on
// the registered object later (release switch, token, uid) apply to the
// play requests that follow.
class QMMediaPlayerConfiguration {
public:
    QMMediaPlayerConfiguration();

    int loggingOption = 3;
    bool debug = false;
    std::string logDirectory;  // the temporary directory by default

    std::string vrsBackendPlatID;
    std::string vrsBackendSubplatID;
    std::string liveBackendPlatID;
    std::string liveBackendSubplatID;
    int streamFormat = 0;  // 0: m3u8
    std::string appIdentifier;
    std::string designatedLocalHLSServerPort = "6990";
    // True: the production stream interface host.
    bool useDistributionNetworkingApi = false;
    std::string token;  // "" when signed out
    std::string uid;    // "" when signed out
    // False adds the staging environment to stream interface requests.
    bool isRelease = true;
};
