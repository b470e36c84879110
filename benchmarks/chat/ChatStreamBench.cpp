// chat_stream_bench PORT COUNT: joins the bench server's room with the
// application's chat client and counts the pushed lines it delivers, each
// parsed and its author imported into a store of its own, as in the
// application. Prints lines a second and the process's CPU time a line.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Model/WNChatServerInfo.h"
#include "NetworkService/Model/WNDataModel.h"
#include "platform/coredata/Stack.h"
#include "platform/foundation/RunLoop.h"

namespace {

struct Counter : WNChatServiceDelegate {
    void chatServiceReceiveMessage(WNChatService&, const std::shared_ptr<WNChatMessage>&) override { ++received; }
    void chatServiceLostConnection(WNChatService&, const std::optional<net::Error>&) override { lost = true; }
    size_t received = 0;
    bool lost = false;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: chat_stream_bench PORT COUNT\n");
        return 2;
    }
    auto home = std::filesystem::temp_directory_path() / ("chat-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("WN_HOME", home.c_str(), 1);
    if (coredata::Stack::shared().setupWithStoreFile(home / "Database.sqlite", WNDataModel::make())) return 1;

    size_t count = std::strtoul(argv[2], nullptr, 10);
    auto counter = std::make_shared<Counter>();
    auto service = std::make_shared<WNChatService>();
    service->delegate = counter;
    auto info = std::make_shared<WNChatServerInfo>();
    info->server = std::string("127.0.0.1:") + argv[1];
    info->token = "bench";
    service->setServerInfo(info);

    double cpuBefore = cpuSeconds();
    auto started = std::chrono::steady_clock::now();
    service->joinChatWithRoomId("7001");
    foundation::RunLoop::main().runUntil([&] { return counter->received >= count || counter->lost; }, 120);
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    double cpu = cpuSeconds() - cpuBefore;
    service->disconnect();
    coredata::Stack::shared().cleanUp();
    std::filesystem::remove_all(home);
    std::printf("chat client: %zu lines in %.3f s, %.0f lines/s, CPU %.3f s, %.2f us a line\n", counter->received,
                elapsed, counter->received / elapsed, cpu, counter->received ? cpu * 1e6 / counter->received : 0.0);
    return counter->received >= count ? 0 : 1;
}
