#pragma once
#include <string>

// Builds the local engine URLs that act on one played URL.
class RvnUrl {
public:
    RvnUrl(const std::string& playUrl, int port, std::string other);

    // "http://127.0.0.1:<port>/<path>?enc=raw&url=<escaped play URL>[&other]".
    std::string createUrl(const std::string& path) const;
    std::string play() const { return createUrl("play"); }
    std::string stop() const { return createUrl("play/stop"); }
    std::string pause() const { return createUrl("play/pause"); }
    std::string resume() const { return createUrl("play/resume"); }
    std::string statePlay() const { return createUrl("state/play"); }

    // Base64 of "product=<system name>&platform=<model>&version=<system version>".
    static std::string getDeviceParams();
    // Base64 of "model=<model>&version=<system version>&mac=<MAC address text>".
    static std::string getDeviceParams1();

private:
    std::string enc_ = "raw";
    std::string url_;
    int port_;
    std::string other_;
};
