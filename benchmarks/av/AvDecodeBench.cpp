// Plays one media file through the player in real time and prints the CPU
// seconds the process spent and the seconds of media played:
//   av_decode_bench FILE VIDEO-FRAMES
// VIDEO-FRAMES is the file's frame count; the run ends once every frame is
// decoded, so the figure covers the whole file.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/av/Player.h"
#include "platform/av/PlayerItem.h"
#include "platform/foundation/RunLoop.h"

namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: av_decode_bench FILE VIDEO-FRAMES\n");
        return 2;
    }
    const int64_t frames = std::atoll(argv[2]);
    auto& loop = foundation::RunLoop::main();
    const double cpuBefore = cpuSeconds();
    auto item = av::PlayerItem::playerItemWithURL(argv[1]);
    if (!loop.runUntil([&] { return item->status() != av::ItemStatusUnknown; }, 30) ||
        item->status() != av::ItemStatusReadyToPlay) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    auto player = av::Player::create(item);
    player->play();
    const double duration = item->duration().seconds();
    loop.runUntil([&] { return player->rate() == 0 && item->decodedVideoFrames() >= frames; }, duration * 3 + 30);
    std::printf("cpu %.3f media %.3f frames %lld samples %lld\n", cpuSeconds() - cpuBefore,
                player->currentTime().seconds(), static_cast<long long>(item->decodedVideoFrames()),
                static_cast<long long>(item->decodedAudioSamples()));
    return item->decodedVideoFrames() >= frames ? 0 : 1;
}
