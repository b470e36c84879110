// rvnd: the media engine as a daemon, serving its local HTTP API until
// SIGINT or SIGTERM. `rvnd --help` describes the arguments.
#include <csignal>
#include <cstdio>
#include <string>

#include "apps/rvnd/HelpText.h"
#include "engine/entrance/MainService.h"
#include "engine/entrance/StartupDefaults.h"

namespace {

struct Options {
    bool help = false;
    std::string startupText;
    std::string startupFile = core::entrance::MainService::kDefaultStartupFile;
};

bool Parse(int argc, char** argv, Options& options) {
    bool haveText = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "-f" && i + 1 < argc) {
            options.startupFile = argv[++i];
        } else if (!haveText && argument.rfind('-', 0) != 0) {
            options.startupText = argument;
            haveText = true;
        } else {
            return false;
        }
    }
    return true;
}

// Blocked in every thread (the engine thread inherits the mask), so that
// only the main thread's sigwait receives them.
sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

void StopEngine() {
    using core::entrance::MainService;
    MainService::Instance()->Exit();
    MainService::Destroy();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs(rvnd::UsageLine().c_str(), stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(rvnd::HelpText().c_str(), stdout);
        return 0;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    using core::entrance::MainService;
    const std::string text = core::entrance::StartupDefaults::Apply(options.startupText);
    MainService::Create();
    MainService* service = MainService::Instance();
    service->startupFile = options.startupFile;
    // A bad value is a bad argument, refused before anything starts.
    const std::string problem = service->StartupTextProblem(text);
    if (!problem.empty()) {
        std::fprintf(stderr, "rvnd: %s\n", problem.c_str());
        MainService::Destroy();
        return 2;
    }
    std::printf("RVN: Start service with config params: %s, identify: %s\r\n", text.c_str(), "rvnd");
    service->SetParam("core.envoriment.externalAppPackageName", "rvnd");
    service->SetParam("logic.channel.playedHistoryKey", "*");
    if (!service->Initialize(text)) {
        std::fprintf(stderr, "rvnd: start-up failed, see the engine log\n");
        StopEngine();
        return 1;
    }
    std::printf("rvnd: serving on port %d\n", service->GetPort());

    int received = 0;
    sigwait(&signals, &received);
    std::printf("rvnd: stopping on signal %d\n", received);
    StopEngine();
    return 0;
}
