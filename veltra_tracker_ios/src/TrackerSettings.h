#pragma once
#include <cstddef>
#include <string>

namespace veltra {

// Where the tracker sends and keeps its reports, and how long it waits.
// Every address defaults to loopback; a deployment sets its own.
struct TrackerSettings {
    // The collection endpoint, used while the configuration's ext is 2 or more.
    std::string collectorHost = "127.0.0.1";
    int collectorPort = 80;
    // The alternative collector endpoint, used while ext is below 2.
    std::string alternateHost = "127.0.0.1";
    int alternatePort = 9999;
    // Scheme, host and port of the configuration service, no trailing "/".
    std::string configBaseUrl = "http://127.0.0.1:8080";
    // Bound of each connect, send and receive of one report, so that a
    // collector that accepts and never answers cannot hold up a queue.
    int socketTimeoutMs = 10000;
    // Pause after each message a queue handles (spaces out the reports).
    int queuePauseMs = 1000;
    // Messages kept in memory while waiting to be sent or retried; past it
    // the oldest Wi-Fi-only message is dropped first.
    size_t maxQueuedMessages = 1000;
    // Folder under which "Unsent/" lives; empty means the Documents directory.
    std::string cacheRoot;

    static TrackerSettings current();
    static void set(const TrackerSettings& settings);
    static void reset();
};

}  // namespace veltra
