// An open chat pane under a flood: COUNT lines pushed over SECONDS of
// virtual time (evenly spaced), each delivered as the chat service delivers
// it, then the run loop's timers and the window's layout pass, as one turn
// of the main loop. Prints the turn's wall time (p50, p99, max, in ms), the
// rows the list keeps, and resident memory after a tenth, half and all of
// the lines.
// Usage: chat_pane_bench [COUNT] [SECONDS]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Classes/Chat/Core/WNChatService.h"
#include "Classes/Chat/Model/WNChatMessage.h"
#include "Classes/Chat/WNChatContentView.h"
#include "Classes/Chat/WNChatViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace {

long residentKb() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    malloc_trim(0);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

std::shared_ptr<WNChatMessage> pushedLine(int i) {
    return WNChatMessage::fromJSON(
        {{"message", "第" + std::to_string(i) + "条 好球！这脚射门太漂亮了"},
         {"user", {{"user_id", "fan-" + std::to_string(i % 500)}, {"nickname", "球迷" + std::to_string(i % 500)}}}});
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
    foundation::Clock::useVirtual();
    auto& loop = foundation::RunLoop::main();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto pane = std::make_shared<WNChatViewController>();
    pane->view()->setFrame({0, 0, 340, 700});
    window->addSubview(pane->view());
    WNChatContentView::Messages history;
    pane->contentView()->setHistories(&history);
    window->layoutIfNeeded();
    auto& service = *pane->chatService();

    std::vector<double> turns;
    turns.reserve(count);
    long tenthKb = 0, halfKb = 0;
    const double step = seconds / count;
    for (int i = 0; i < count; ++i) {
        auto line = pushedLine(i);
        const auto start = std::chrono::steady_clock::now();
        pane->chatServiceReceiveMessage(service, line);
        loop.advance(step);
        window->layoutIfNeeded();
        turns.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (i + 1 == count / 10) tenthKb = residentKb();
        if (i + 1 == count / 2) halfKb = residentKb();
    }
    const long allKb = residentKb();
    std::printf("lines %d\nvirtual_seconds %.1f\n", count, seconds);
    std::printf("turn_p50_ms %.3f\nturn_p99_ms %.3f\nturn_max_ms %.3f\n", percentile(turns, 0.5),
                percentile(turns, 0.99), percentile(turns, 1.0));
    std::printf("rows_kept %zu\nvisible_rows %zu\n", pane->contentView()->messageList()->size(),
                pane->contentView()->tableView()->indexPathsForVisibleRows().size());
    std::printf("tenth_kb %ld\nhalf_kb %ld\nall_kb %ld\n", tenthKb, halfKb, allKb);
    return 0;
}
