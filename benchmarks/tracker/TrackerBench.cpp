// Cost of one play report through the tracker: building it from its record,
// encoding, and framing and sending it to a collector on loopback.
// Usage: tracker_bench PORT COUNT SAMPLE_FILE
// Prints "encode <reports> <seconds>" and "send <accepted> <reports> <seconds>",
// and writes the encoded sample report (before any send) to SAMPLE_FILE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "veltra_tracker_ios/src/TrackerSettings.h"
#include "veltra_tracker_ios/src/VideoPlayMsg.h"
#include "veltra_tracker_ios/src/records/ProcessIdentity.h"
#include "veltra_tracker_ios/src/records/VideoPlay.h"

using namespace veltra;

namespace {

// A play as the player kit fills it before its first report; the benchmark
// script builds the same message in python.
VideoPlay sampleRecord() {
    VideoPlay record;
    record.timestamp = 1700000000123;
    record.id = "0123456789ABCDEF0123456789ABCDEF";
    record.appId = "sports";
    record.appRunId = "FEDCBA9876543210FEDCBA9876543210";
    record.appVer.setNumbers(2, 4, 1);
    record.videoId = "V100234";
    record.videoLength = 5400;
    record.type = 2;
    record.bitStream = "720p";
    record.url = "http://127.0.0.1:8080/live/match-100234/index.m3u8";
    record.from = "hall";
    record.playerVersion = "3.2.1";
    record.userType = 1;
    record.networkModel = 6;
    record.caller = "match";
    record.acts.push_back({1700000000456, "start", "", {{"buffer_ms", "850"}}});
    record.props = {{"cdn", "edge-1"}, {"sid", "S9"}};
    return record;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PORT COUNT SAMPLE_FILE\n", argv[0]);
        return 2;
    }
    int port = std::atoi(argv[1]);
    long count = std::atol(argv[2]);
    setProcessStartId("0123456789ABCDEF0123456789ABCDEF_1700000000000");
    setProcessDeviceModel("iPad");
    TrackerSettings settings;
    settings.collectorHost = "127.0.0.1";
    settings.collectorPort = port;
    TrackerSettings::set(settings);

    VideoPlay sample = sampleRecord();
    std::ofstream(argv[3], std::ios::binary) << VideoPlayMsg(sample, 2, 1).request().SerializeAsString();

    auto start = std::chrono::steady_clock::now();
    size_t bytes = 0;
    for (long i = 0; i < count; ++i) {
        VideoPlay record = sampleRecord();
        bytes += VideoPlayMsg(record, 2, 1).request().SerializeAsString().size();
    }
    std::printf("encode %ld %.6f %zu\n", count, secondsSince(start), bytes);

    start = std::chrono::steady_clock::now();
    long accepted = 0;
    for (long i = 0; i < count; ++i) {
        VideoPlay record = sampleRecord();
        accepted += VideoPlayMsg(record, 2, 1).sendToServer() == MsgBase::kAccepted;
    }
    std::printf("send %ld %ld %.6f\n", accepted, count, secondsSince(start));
    return accepted == count ? 0 : 1;
}
