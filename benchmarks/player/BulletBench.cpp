// Memory of the bullet overlay under a flood: COUNT chat bullets shot at
// once onto a 1024 x 150 overlay on the virtual clock, which then runs until
// every one has flown. Or, with "reference", the same bullets only held in a
// plain container, for comparison.
// Usage: bullet_bench overlay|reference COUNT
// Prints "baseline_kb", "peak_kb" (resident memory at the fullest moment),
// "settled_kb" (after the last bullet landed and freed memory went back),
// and for the overlay "most_in_flight", "virtual_seconds" and "wall_seconds".
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QMMediaPlayerKit/Classes/UI/PXBulletModel.h"
#include "QMMediaPlayerKit/Classes/UI/PXBulletView.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long settledKb() {
    malloc_trim(0);
    return residentKb();
}

std::vector<std::shared_ptr<PXBulletModel>> makeBullets(int count) {
    std::vector<std::shared_ptr<PXBulletModel>> bullets;
    bullets.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto model = std::make_shared<PXBulletModel>();
        model->message = "第" + std::to_string(i) + "条弹幕 好球！";
        model->textColor = ui::Color::whiteColor();
        model->font = ui::Font::systemFont(20);
        bullets.push_back(std::move(model));
    }
    return bullets;
}

int runReference(int count) {
    const long baseline = settledKb();
    long peak;
    {
        auto bullets = makeBullets(count);
        peak = residentKb();
    }
    std::printf("baseline_kb %ld\npeak_kb %ld\nsettled_kb %ld\n", baseline, peak, settledKb());
    return 0;
}

int runOverlay(int count) {
    foundation::Clock::useVirtual();
    auto& loop = foundation::RunLoop::main();
    auto overlay = std::make_shared<PXBulletView>(ui::Rect{0, 20, 1024, 150});
    overlay->layoutIfNeeded();
    const long baseline = settledKb();
    const auto started = std::chrono::steady_clock::now();
    {
        auto bullets = makeBullets(count);
        for (const auto& bullet : bullets) overlay->shootBullet(bullet);
    }
    long peak = residentKb();
    size_t mostInFlight = 0;
    double virtualSeconds = 0;
    // Bounded: a flood this size drains in well under an hour of bullet time.
    const double limit = 1.0 * count * 8;
    while ((!overlay->bufferList().empty() || !overlay->subviews().empty()) && virtualSeconds < limit) {
        loop.advance(1.0);
        virtualSeconds += 1.0;
        mostInFlight = std::max(mostInFlight, overlay->subviews().size());
        peak = std::max(peak, residentKb());
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool drained = overlay->bufferList().empty() && overlay->subviews().empty();
    std::printf(
        "baseline_kb %ld\npeak_kb %ld\nsettled_kb %ld\nmost_in_flight %zu\nvirtual_seconds %.0f\n"
        "wall_seconds %.2f\ndrained %s\n",
        baseline, peak, settledKb(), mostInFlight, virtualSeconds, wall, drained ? "yes" : "NO");
    return drained ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bullet_bench overlay|reference COUNT\n");
        return 2;
    }
    const std::string mode = argv[1];
    const int count = std::atoi(argv[2]);
    if (count <= 0) {
        std::fprintf(stderr, "COUNT must be a positive number\n");
        return 2;
    }
    if (mode == "reference") return runReference(count);
    if (mode == "overlay") return runOverlay(count);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
